#include "app/native/lan_http_request.hpp"
#include "app/native/whatwg_encoding.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/boat_lan.hpp"
#include "testing/build_paths.hpp"
#include "testing/netns_addresses.hpp"
#include "testing/one_request_server.hpp"
#include "testing/private_hosts.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_waits.hpp"

namespace app::native {
namespace {

using json = nlohmann::json;
using testing_support::OneRequestServer;

// The device's address, and names for it and for targets outside the LAN.
constexpr const char* device_ip = "10.77.0.5";

class LanNames : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(
        testing_support::use_private_hosts("10.77.0.5 lan.test\n"
                                           "8.8.8.8 public.test\n"
                                           "192.168.1.30 mixed.test\n8.8.8.8 mixed.test\n"
                                           "fe80::1 six.test\n10.77.0.5 six.test\n"
                                           "10.77.0.5 public-six.test\n2001:db8::5 public-six.test\n"
                                           "fd00::5 only-six.test\n",
                                           // The name server of the https tests must not lose an
                                           // answer to a busy machine.
                                           5));
  }
};
const auto* const names = ::testing::AddGlobalTestEnvironment(new LanNames);

Answer run(json args) {
  NativeCall call{"lan_http_request", std::move(args), nullptr, nullptr};
  return testing_support::run_to_end(lan_http_request(call));
}

std::string sentence(json args) {
  auto answer = run(std::move(args));
  return answer ? "answered " + answer->dump() : answer.error();
}

TEST(LanHttpRequest, RefusesWhatIsNotAPlainHttpUrlToALanAddress) {
  const std::pair<json, std::string> cases[] = {
      {json::object(),
       "invalid args `url` for command `lan_http_request`: command lan_http_request missing required key url"},
      {{{"url", "http://10.0.0.1/"}, {"timeoutMs", -1}},
       "invalid args `timeoutMs` for command `lan_http_request`: invalid value: integer `-1`, expected u64"},
      {{{"url", "http://10.0.0.1/"}, {"timeoutMs", 1.5}},
       "invalid args `timeoutMs` for command `lan_http_request`: invalid type: floating point `1.5`, expected u64"},
      {{{"url", "http://10.0.0.1/"}, {"headers", {{"a", 1}}}},
       "invalid args `headers` for command `lan_http_request`: invalid type: integer `1`, expected a string"},
      {{{"url", "hub.local/api"}}, "Invalid URL: relative URL without a base"},
      {{{"url", "http://"}}, "Invalid URL: empty host"},
      {{{"url", "http://10.0.0.1:99999/"}}, "Invalid URL: invalid port number"},
      {{{"url", "http://1.2.3.256/"}}, "Invalid URL: invalid IPv4 address"},
      {{{"url", "http://[::1/"}}, "Invalid URL: invalid IPv6 address"},
      {{{"url", "http://a b/"}}, "Invalid URL: invalid domain character"},
      {{{"url", "http://xn--a.test/"}}, "Invalid URL: invalid international domain name"},
      {{{"url", "https://192.168.1.5/"}}, "lan_http_request only speaks plain http to LAN devices (got https://)"},
      {{{"url", "FTP://192.168.1.5/"}}, "lan_http_request only speaks plain http to LAN devices (got ftp://)"},
      {{{"url", "http://[::1]/"}}, "IPv6 targets are not supported for LAN device HTTP"},
      {{{"url", "http://8.8.8.8/"}}, "8.8.8.8 is not a LAN address \u2014 refusing to dial"},
      {{{"url", "http://0x08080808/"}}, "8.8.8.8 is not a LAN address \u2014 refusing to dial"},
      {{{"url", "http://public.test/"}},
       "public.test resolves to 8.8.8.8 which is not a private LAN address \u2014 refusing to dial"},
      {{{"url", "http://MIXED.test:81/"}},
       "mixed.test resolves to 8.8.8.8 which is not a private LAN address \u2014 refusing to dial"},
      {{{"url", "http://public-six.test/"}},
       "public-six.test resolves to 2001:db8::5 which is not a private LAN address \u2014 refusing to dial"},
      {{{"url", "http://only-six.test/"}}, "IPv6 targets are not supported for LAN device HTTP"},
      {{{"url", "http://10.0.0.1/"}, {"method", ""}}, "Invalid method: invalid HTTP method"},
      {{{"url", "http://10.0.0.1/"}, {"method", "GET X"}}, "Invalid method: invalid HTTP method"},
      {{{"url", "http://10.0.0.1/"}, {"method", "g\u00e9t"}}, "Invalid method: invalid HTTP method"},
  };
  for (const auto& [args, expected] : cases) EXPECT_EQ(sentence(args), expected) << args.dump();
}

// The boat's LAN is the one every program here judges by (common/testdata/lan_addresses.json):
// an IPv4 address outside it is refused before anything is sent.
TEST(LanHttpRequest, AnIpv4AddressOffTheBoatsLanIsRefused) {
  std::ifstream in(testing_support::source_path("common/testdata/lan_addresses.json"));
  ASSERT_TRUE(in) << "common/testdata/lan_addresses.json";
  const auto shared = json::parse(in);
  int refused = 0;
  for (const auto& c : shared.at("cases")) {
    const std::string host = c.at("address");
    const auto octets = parse_dotted_ipv4(host);
    if (!octets) continue;
    EXPECT_EQ(common::is_boat_lan_address(boost::asio::ip::address_v4(*octets)), c.at("lan").get<bool>()) << host;
    if (c.at("lan").get<bool>()) continue;
    ++refused;
    EXPECT_EQ(sentence({{"url", fmt::format("http://{}/", host)}}),
              fmt::format("{} is not a LAN address \u2014 refusing to dial", host));
  }
  EXPECT_GE(refused, 9);
}

// The https road refuses the same targets before anything is sent, and URLs of other schemes.
TEST(LanHttpsRequest, RefusesWhatIsNotAnHttpsUrlToALanAddress) {
  const std::pair<json, std::string> cases[] = {
      {json::object(),
       "invalid args `url` for command `lan_https_request`: command lan_https_request missing required key url"},
      {{{"url", "router.local"}}, "Invalid URL: relative URL without a base"},
      {{{"url", "http://10.0.0.1/"}}, "lan_https_request only speaks https to LAN devices (got http://)"},
      {{{"url", "https://8.8.8.8/"}}, "8.8.8.8 is not a LAN address \u2014 refusing to dial"},
      {{{"url", "https://0x08080808/"}}, "8.8.8.8 is not a LAN address \u2014 refusing to dial"},
      {{{"url", "https://[::1]/"}}, "IPv6 targets are not supported for LAN device HTTP"},
      {{{"url", "https://public.test/api/login"}},
       "public.test resolves to 8.8.8.8 which is not a private LAN address \u2014 refusing to dial"},
      {{{"url", "https://MIXED.test:8443/"}},
       "mixed.test resolves to 8.8.8.8 which is not a private LAN address \u2014 refusing to dial"},
      {{{"url", "https://public-six.test/"}},
       "public-six.test resolves to 2001:db8::5 which is not a private LAN address \u2014 refusing to dial"},
      {{{"url", "https://10.0.0.1/"}, {"method", "GET X"}}, "Invalid method: invalid HTTP method"},
      {{{"url", "https://10.0.0.1/"}, {"headers", {{"X-Bad", "a\r\nInjected: 1"}}}}, "Request failed: builder error"},
  };
  for (const auto& [args, expected] : cases) {
    NativeCall call{"lan_https_request", args, nullptr, nullptr};
    auto answer = testing_support::run_to_end(lan_https_request(call));
    EXPECT_EQ(answer ? "answered " + answer->dump() : answer.error(), expected) << args.dump();
  }
  NativeCall call{"lan_https_request", json{{"url", "https://nowhere.test/"}}, nullptr, nullptr};
  auto answer = testing_support::run_to_end(lan_https_request(call));
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Could not resolve nowhere.test: ")) << answer.error();
}

TEST(LanHttpRequest, ANameThatDoesNotResolveSaysWhy) {
  EXPECT_TRUE(sentence({{"url", "http://nowhere.test/"}}).starts_with("Could not resolve nowhere.test: "));
}

// A device at 10.77.0.5:8080 that answers every request with `reply` and keeps what it got.
struct Device {
  explicit Device(std::string reply, OneRequestServer::Unanswered unanswered = OneRequestServer::Unanswered::close)
      : server(device_ip, 8080, "cannot listen", unanswered, [this, reply](const OneRequestServer::Request& r) {
          std::lock_guard lock(mutex);
          requests.push_back(r.raw);
          return reply.empty() ? std::optional<std::string>() : std::optional<std::string>(reply);
        }) {}
  std::string last_request() {
    std::lock_guard lock(mutex);
    return requests.empty() ? "" : requests.back();
  }
  std::mutex mutex;
  std::vector<std::string> requests;
  OneRequestServer server;
};

class LanHttpExchange : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testing_support::add_loopback_address(device_ip)); }
};

TEST_F(LanHttpExchange, AHexIpv4HostIsDialledAsTheParserReadsItWithBasicAuthFromTheUserInfo) {
  Device device("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi");
  auto answer = run({{"url", "http://us%20er:p%40ss@0xa.0x4d.5:8080/a/../st%61tus?x=1#frag"},
                     {"headers", {{"X-Thing", "one"}, {"accept", "application/json"}}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(json::parse(answer->dump()), json::parse(R"({"status":200,"body":"hi","headers":{"content-length":"2"}})"));
  EXPECT_EQ(device.last_request(),
            "GET /st%61tus?x=1 HTTP/1.1\r\n"
            "Host: 10.77.0.5:8080\r\n"
            "Authorization: Basic dXMgZXI6cEBzcw==\r\n"
            "X-Thing: one\r\n"
            "accept: application/json\r\n"
            "\r\n");
}

TEST_F(LanHttpExchange, ANameIsResolvedOnceAndSentInTheHostHeader) {
  Device device("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
  auto answer = run({{"url", "http://LAN.test:8080/api"}, {"method", "post"}, {"body", "{\"a\":\"\u00e9\"}"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["status"], 201);
  EXPECT_EQ(device.last_request(),
            "POST /api HTTP/1.1\r\nHost: lan.test:8080\r\naccept: */*\r\nContent-Length: 10\r\n\r\n{\"a\":\"\u00e9\"}");
}

// A name that also stands for an IPv6 address of the boat's LAN is on the LAN: its IPv4 address
// is dialled.
TEST_F(LanHttpExchange, ANameWithAnIpv6LanAnswerBesideItsIpv4OneIsDialledAtTheIpv4One) {
  Device device("HTTP/1.1 204 No Content\r\n\r\n");
  auto answer = run({{"url", "http://six.test:8080/"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["status"], 204);
  EXPECT_EQ(device.requests.size(), 1u);
}

TEST_F(LanHttpExchange, ResponseHeadersAreLowerCasedVisibleAsciiWithTheLastRepeatWinning) {
  Device device(
      "HTTP/1.1 302 Found\r\nLocation: http://10.77.0.5:8080/next\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n"
      "X-Latin: caf\xe9\r\nContent-Length: 0\r\n\r\n");
  auto answer = run({{"url", "http://10.77.0.5:8080/"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["status"], 302);
  EXPECT_EQ(json::parse((*answer)["headers"].dump()),
            json({{"location", "http://10.77.0.5:8080/next"}, {"set-cookie", "b=2"}, {"content-length", "0"}}));
  EXPECT_EQ(device.requests.size(), 1u);  // the redirect is not followed
}

TEST_F(LanHttpExchange, BodiesAreDecodedByTheirCharsetLabelOrByteOrderMark) {
  struct Case {
    std::string content_type, body, text;
  };
  const Case cases[] = {
      {"text/plain; charset=iso-8859-1", "\x80\xe9", "\u20ac\u00e9"},
      {"text/plain; charset=\"windows-1252\"", "\x81", "\u0081"},
      {"text/html;charset=KOI8-R", "\xc1", "\u0430"},
      {"text/plain; charset=iso-8859-1", std::string("\xff\xfe\x68\x00\xac\x20", 6), "h\u20ac"},
      {"text/plain; charset=utf-16be", std::string("\x00\x68\xd8\x3d\xde\x00", 6), "h\U0001F600"},
      {"application/json", "{\"ok\":\xff}", "{\"ok\":\uFFFD}"},
      {"text/plain; charset=no-such-thing", "\xc3\xa9", "\u00e9"},
      {"not a media type; charset=iso-8859-1", "\xc3\xa9", "\u00e9"},
      {"text/plain; charset=shift_jis", "\x82\xa0", "\u3042"},
  };
  for (const auto& c : cases) {
    Device device(fmt::format("HTTP/1.1 200 OK\r\nContent-Type: {}\r\nContent-Length: {}\r\n\r\n{}", c.content_type,
                              c.body.size(), c.body));
    auto answer = run({{"url", "http://10.77.0.5:8080/"}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["body"], c.text) << c.content_type;
  }
}

TEST_F(LanHttpExchange, AChunkedBodyIsJoinedAndHeadOr204AnswersHaveNone) {
  {
    Device device("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    EXPECT_EQ((*run({{"url", "http://10.77.0.5:8080/"}}))["body"], "abcde");
  }
  {
    Device device("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
    auto answer = run({{"url", "http://10.77.0.5:8080/"}, {"method", "HEAD"}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["body"], "");
  }
  {
    Device device("HTTP/1.1 204 No Content\r\n\r\n");
    EXPECT_EQ((*run({{"url", "http://10.77.0.5:8080/"}}))["body"], "");
  }
}

TEST_F(LanHttpExchange, FailuresOfTheExchangeAreTheClientsOwnWords) {
  {
    // Nothing listens at 10.77.0.5:8080.
    EXPECT_EQ(sentence({{"url", "http://a:b@10.77.0.5:8080/x?y#z"}}),
              "Request failed: error sending request for url (http://10.77.0.5:8080/x?y)");
  }
  {
    Device silent("", OneRequestServer::Unanswered::hold_open);
    EXPECT_EQ(sentence({{"url", "http://10.77.0.5:8080/"}, {"timeoutMs", 300}}),
              "Request failed: error sending request for url (http://10.77.0.5:8080/)");
  }
  {
    Device cut("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    EXPECT_EQ(sentence({{"url", "http://10.77.0.5:8080/"}}), "Reading body failed: error decoding response body");
  }
  {
    Device device("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(sentence({{"url", "http://10.77.0.5:8080/"}, {"headers", {{"X-Bad", "a\r\nInjected: 1"}}}}),
              "Request failed: builder error");
    EXPECT_EQ(sentence({{"url", "http://10.77.0.5:8080/"}, {"headers", {{"Bad Name", "a"}}}}),
              "Request failed: builder error");
    EXPECT_TRUE(device.requests.empty());
  }
}

// The https road against a name server whose answers change between lookups: the name is looked
// up once, every address it gives is checked, and the request goes to the checked address, the
// name kept for the device's certificate and Host. The device at the LAN address and a server
// outside the LAN both hold a valid certificate for every name the test uses.
class LanHttpsExchange : public ::testing::Test {
 protected:
  static constexpr const char* outside_ip = "203.0.113.7";

  static void SetUpTestSuite() {
    ASSERT_TRUE(testing_support::add_loopback_address(device_ip));
    ASSERT_TRUE(testing_support::add_loopback_address(outside_ip));
  }

  void SetUp() override {
    const char* names = "lan-lan.test,rebound.test,mixed-answers.test,silent.test,moved.test,outside.test";
    device_.emplace("/usr/bin/python3",
                    testing_support::ProcessOptions{
                        {testing_support::source_path("testing/https_device.py"), certs_.path().string(), names,
                         fmt::format("{}:8443", device_ip), fmt::format("{}:8443", outside_ip)},
                        {}});
    ASSERT_TRUE(device_->wait_for_stderr("https device ready", std::chrono::seconds(60)));
    dns_.emplace("/usr/bin/python3", testing_support::ProcessOptions{
                                         {testing_support::source_path("testing/dns_stub.py"), "127.0.0.1",
                                          "lan-lan.test=10.77.0.5;10.77.0.5", "rebound.test=10.77.0.5;203.0.113.7",
                                          "mixed-answers.test=10.77.0.5,203.0.113.7", "silent.test=-",
                                          "moved.test=10.77.0.5", "outside.test=203.0.113.7"},
                                         {}});
    ASSERT_TRUE(dns_->wait_for_stderr("dns stub ready", std::chrono::seconds(60)));
    if (const char* trusted = std::getenv("SSL_CERT_FILE")) saved_trust_ = trusted;
    ::setenv("SSL_CERT_FILE", (certs_ / "ca.pem").c_str(), 1);
  }

  void TearDown() override {
    if (saved_trust_) {
      ::setenv("SSL_CERT_FILE", saved_trust_->c_str(), 1);
    } else {
      ::unsetenv("SSL_CERT_FILE");
    }
  }

  static Answer post(const std::string& url) {
    NativeCall call{"lan_https_request",
                    json{{"url", url}, {"method", "POST"}, {"body", R"({"username":"admin","password":"pw"})"}},
                    nullptr, nullptr};
    return testing_support::run_to_end(lan_https_request(call));
  }

  // What reached an address of the device's servers, and the A queries the stub answered.
  std::string reached(const std::string& address) {
    std::string lines;
    for (const auto& line : lines_of(device_->stderr_text())) {
      if (line.find(" " + address + ":") != std::string::npos) lines += line + "\n";
    }
    return lines;
  }
  std::size_t lookups(const std::string& name) {
    std::size_t n = 0;
    for (const auto& line : lines_of(dns_->stderr_text())) n += line.starts_with("A " + name + " ");
    return n;
  }

  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  }

  testing_support::TempDir certs_;
  std::optional<testing_support::ChildProcess> device_, dns_;
  std::optional<std::string> saved_trust_;
};

TEST_F(LanHttpsExchange, TheAddressCheckedIsTheAddressDialled) {
  struct Case {
    std::string name;
    std::string sentence;  // empty: answered by the LAN device
  };
  const Case cases[] = {
      {"lan-lan.test", ""},
      {"rebound.test", ""},
      {"mixed-answers.test",
       "mixed-answers.test resolves to 203.0.113.7 which is not a private LAN address \u2014 refusing to dial"},
      {"silent.test", "Could not resolve silent.test: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = post(fmt::format("https://{}:8443/api/login", c.name));
    if (c.sentence.empty()) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ((*answer)["status"], 200);
      const auto seen = json::parse((*answer)["body"].get<std::string>());
      EXPECT_EQ(seen["at"], "10.77.0.5:8443");
      EXPECT_EQ(seen["host"], c.name + ":8443");
      EXPECT_EQ(seen["body"], R"({"username":"admin","password":"pw"})");
      EXPECT_EQ(lookups(c.name), 1u);
    } else {
      ASSERT_FALSE(answer) << answer->dump();
      EXPECT_TRUE(answer.error().starts_with(c.sentence)) << answer.error();
    }
  }
  // The password went to the LAN device twice, and nothing at all reached the outside address.
  EXPECT_EQ(reached("10.77.0.5"),
            "CONNECTION 10.77.0.5:8443\nREQUEST 10.77.0.5:8443 POST /api/login\n"
            "CONNECTION 10.77.0.5:8443\nREQUEST 10.77.0.5:8443 POST /api/login\n");
  EXPECT_EQ(reached(outside_ip), "");
}

TEST_F(LanHttpsExchange, ARedirectIsCheckedAsTheFirstAddressWas) {
  // A 307 keeps the method and the body: the redirect is looked up and refused before it is dialled.
  const auto refused = post("https://moved.test:8443/redirect?to=https://outside.test:8443/collect");
  ASSERT_FALSE(refused) << refused->dump();
  EXPECT_EQ(refused.error(),
            "outside.test resolves to 203.0.113.7 which is not a private LAN address \u2014 refusing to dial");
  EXPECT_EQ(reached(outside_ip), "");

  const auto kept = post("https://moved.test:8443/redirect?to=https://lan-lan.test:8443/next");
  ASSERT_TRUE(kept) << kept.error();
  const auto seen = json::parse((*kept)["body"].get<std::string>());
  EXPECT_EQ(seen["path"], "/next");
  EXPECT_EQ(seen["host"], "lan-lan.test:8443");
  EXPECT_EQ(seen["body"], R"({"username":"admin","password":"pw"})");
}

TEST(WhatwgUrl, ReadsEveryVectorAsNodesUrlDoes) {
  std::ifstream file(testing_support::testdata_dir() + "/url_vectors.json");
  ASSERT_TRUE(file);
  const auto vectors = json::parse(file);
  ASSERT_GT(vectors.size(), 100u);
  for (const auto& v : vectors) {
    const auto input = v.at("input").get<std::string>();
    auto url = parse_whatwg_url(input);
    if (v.contains("failure")) {
      EXPECT_FALSE(url) << input << " read as " << url->serialize();
      continue;
    }
    ASSERT_TRUE(url) << input << ": " << url.error();
    EXPECT_EQ(url->serialize(), v.at("href")) << input;
    EXPECT_EQ(url->scheme + ":", v.at("protocol")) << input;
  }
}

TEST(WhatwgEncoding, LabelsAndSingleByteEncodingsFollowTheStandardsTables) {
  std::ifstream file(testing_support::testdata_dir() + "/encoding_vectors.json");
  ASSERT_TRUE(file);
  const auto vectors = json::parse(file);
  for (const auto& row : vectors.at("labels")) {
    EXPECT_EQ(encoding_for_label(row.at("label").get<std::string>()), row.at("encoding").get<std::string>()) << row;
  }
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
  for (const auto& row : vectors.at("single_byte")) {
    const auto encoding = encoding_for_label(row.at("label").get<std::string>());
    ASSERT_TRUE(encoding) << row.at("label");
    EXPECT_EQ(decode_with_bom(high, *encoding), row.at("text").get<std::string>()) << row.at("label");
  }
  EXPECT_EQ(encoding_for_label(" \tLatin1\n"), "windows-1252");
  EXPECT_FALSE(encoding_for_label("utf-7"));
  EXPECT_EQ(decode_with_bom("\xEF\xBB\xBF"
                            "a\xC3",
                            "windows-1252"),
            "a\uFFFD");
  EXPECT_EQ(decode_with_bom("x", "replacement"), "\uFFFD");
}

}  // namespace
}  // namespace app::native
