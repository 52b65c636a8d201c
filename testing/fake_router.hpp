#pragma once

// A fake Peplink or Cradlepoint router (testing/fake_router.py) speaking its REST API over HTTPS
// with a certificate made by openssl for the test, and optionally over plain HTTP on a given
// port. It records every request it is sent.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace testing_support {

// A self-signed certificate and key made by openssl in `dir` (cert.pem, key.pem); the lower-case
// hex SHA-256 of its public key as openssl computes it.
struct TestCertificate {
  std::string cert_path;
  std::string key_path;
  std::string spki_sha256;
};
TestCertificate make_test_certificate(const std::filesystem::path& dir, std::string_view name = "cert");

class FakeRouter {
 public:
  // `vendor`: "peplink" or "cradlepoint". HTTPS on `https_port` (0: any free port); also plain
  // HTTP on `plain_port` unless it is 0.
  explicit FakeRouter(std::string_view vendor, std::uint16_t https_port = 0, std::uint16_t plain_port = 0);

  std::uint16_t https_port() const { return https_port_; }
  std::uint16_t plain_port() const { return plain_port_; }
  const TestCertificate& certificate() const { return cert_; }

  // Starts afresh with this behaviour (see fake_router.py) and forgets the recorded requests.
  void setup(const nlohmann::json& setup);
  // Every request since the last setup: [{method, path, headers: [[name, value]…], body}…].
  nlohmann::json requests();

 private:
  std::string control(std::string_view method, std::string_view body);

  TempDir dir_;
  TestCertificate cert_;
  std::unique_ptr<ChildProcess> process_;
  std::uint16_t https_port_ = 0, control_port_ = 0, plain_port_ = 0;
};

// The value of the first header of that name (ASCII case ignored) in a recorded request; empty
// when it has none.
std::string recorded_header(const nlohmann::json& request, std::string_view name);

}  // namespace testing_support
