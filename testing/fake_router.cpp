/*
 * Runs the router as a Python child process and steers it through a separate control port. The
 * constructor makes a certificate, starts the script and reads the chosen ports from its first
 * line on stderr. After that setup() and requests() go through control(), one loopback HTTP
 * exchange per call, with JSON as the body. The certificate files live in dir_, which has to be
 * built before cert_.
 */
#include "testing/fake_router.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "testing/build_paths.hpp"
#include "testing/loopback_http.hpp"

namespace testing_support {

using namespace std::chrono_literals;

namespace {

// Collects standard output until the command closes it. For a pipeline the shell reports the
// status of the last command, so an earlier stage that fails is noticed only if it makes the last
// one fail.
std::string run_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("could not run: " + command);
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (::pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

TestCertificate make_test_certificate(const std::filesystem::path& dir, std::string_view name) {
  TestCertificate cert;
  cert.cert_path = (dir / (std::string(name) + ".pem")).string();
  cert.key_path = (dir / (std::string(name) + "-key.pem")).string();
  run_output(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=router.lan -days 2 "
      "-keyout '" +
      cert.key_path + "' -out '" + cert.cert_path + "' 2>/dev/null");
  const auto digest = run_output("openssl x509 -in '" + cert.cert_path +
                                 "' -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -r");
  // With -r openssl prints the digest first and the input's name after it. SHA-256 is 32 bytes,
  // two hex digits each, hence 64 characters.
  cert.spki_sha256 = digest.substr(0, 64);
  return cert;
}

FakeRouter::FakeRouter(std::string_view vendor, std::uint16_t https_port, std::uint16_t plain_port)
    : cert_(make_test_certificate(dir_.path())) {
  std::vector<std::string> args{source_path("testing/fake_router.py"), std::string(vendor), cert_.cert_path,
                                cert_.key_path, std::to_string(https_port)};
  if (plain_port != 0) args.push_back(std::to_string(plain_port));
  process_ = std::make_unique<ChildProcess>("/usr/bin/python3", ProcessOptions{args, {}});
  // The ports stand on one line, so waiting for its newline means that sscanf sees the line whole.
  if (!process_->wait_for_stderr("\n", 60s)) throw std::runtime_error("the fake router did not start");
  const auto line = process_->stderr_text();
  // Three numbers are required even when no plain port was asked for; fewer count as a failed
  // start.
  if (std::sscanf(line.c_str(), "ready %hu %hu %hu", &https_port_, &control_port_, &plain_port_) != 3) {
    throw std::runtime_error("the fake router said: " + line);
  }
}

// GET reads /requests, while other methods go to /setup. Returns what follows the first blank line
// of the answer, or an empty text if there is no blank line.
std::string FakeRouter::control(std::string_view method, std::string_view body) {
  std::string request =
      std::string(method) + (method == "GET" ? " /requests" : " /setup") +
      " HTTP/1.1\r\nHost: fake\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
      std::string(body);
  const auto answer = loopback_http_exchange(control_port_, request);
  if (!answer) throw std::runtime_error("the fake router's control port did not answer");
  const auto split = answer->find("\r\n\r\n");
  return split == std::string::npos ? std::string() : answer->substr(split + 4);
}

void FakeRouter::setup(const nlohmann::json& setup) {
  control("POST", setup.dump());
}

nlohmann::json FakeRouter::requests() {
  return nlohmann::json::parse(control("GET", ""));
}

std::string recorded_header(const nlohmann::json& request, std::string_view name) {
  for (const auto& header : request["headers"]) {
    if (lower(header[0].get<std::string>()) == lower(name)) return header[1].get<std::string>();
  }
  return {};
}

}  // namespace testing_support
