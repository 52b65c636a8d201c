#pragma once

// A Shelly Gen2 sensor for tests: a TCP server on loopback that serves JSON-RPC on POST /rpc, one
// request per connection, with the device's SHA-256 digest authentication when it has a password:
// a 401 carrying the challenge as the devices send it over HTTP (an empty body, the challenge in
// the WWW-Authenticate header, Base64 nonces as firmware 2.0 or numbers as 1.x) or in one of the
// body forms, then the "auth" object checked against it, each nonce good for one answer (every
// method but Shelly.GetDeviceInfo, which the devices never protect). The forms are those of
// common/testdata/shelly_challenges.json, which the page's stand-in follows too.
// It keeps its webhooks as the device does (Webhook.List, Create, Update) and may cap the URLs
// it keeps per hook and the number of hooks, as small devices do. Every request object it
// receives is recorded, in order.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/one_request_server.hpp"

namespace testing_support {

class FakeShelly {
 public:
  struct Options {
    std::string id = "shellyflood-a1b2c3d4e5f6";
    std::string mac = "A1B2C3D4E5F6";
    std::string password;  // empty: no authentication
    std::size_t max_urls_per_hook = 5;
    std::size_t max_hooks = 20;
    bool restart_required = false;  // what BLE.SetConfig answers
    // Where a 401 puts the challenge: the header of an empty body, the JSON text under
    // "error"."message" (the WebSocket form) or as a top-level "message".
    enum class Challenge { header, websocket, message } challenge = Challenge::header;
    enum class Nonces { base64, number } nonces = Nonces::base64;
    // The first nonce handed out has expired when its digest comes: answered with a new
    // challenge carrying stale=true.
    bool stale_once = false;

    Options& with_identity(std::string device_id, std::string device_mac) {
      id = std::move(device_id);
      mac = std::move(device_mac);
      return *this;
    }
    Options& with_password(std::string text) {
      password = std::move(text);
      return *this;
    }
    Options& with_caps(std::size_t urls_per_hook, std::size_t hooks) {
      max_urls_per_hook = urls_per_hook;
      max_hooks = hooks;
      return *this;
    }
    Options& with_restart_required() {
      restart_required = true;
      return *this;
    }
    // The challenge, nonces and stale of one "devices" entry of the shared case file; throws on
    // a form it does not name.
    Options& with_challenges(const nlohmann::json& device);
  };

  struct Received {
    nlohmann::json request;  // the request object as sent
    int http_status = 0;     // what the device answered
  };

  explicit FakeShelly(Options options);
  FakeShelly() : FakeShelly(Options{}) {}
  FakeShelly(const FakeShelly&) = delete;
  FakeShelly& operator=(const FakeShelly&) = delete;
  ~FakeShelly();

  std::string host() const;  // "127.0.0.1:port"
  std::uint16_t port() const { return server_.port(); }

  std::vector<Received> received() const;
  // The methods of the requests that passed authentication, in order.
  std::vector<std::string> methods() const;
  bool wait_for_method(const std::string& method, std::chrono::milliseconds timeout) const;

  nlohmann::json hooks() const;
  void set_hooks(nlohmann::json hooks);  // a list of hook objects, as Webhook.List shows them
  // From now on only Shelly.GetDeviceInfo is answered; every other call gets no answer (the
  // connection is closed unanswered), as a sensor that fell asleep.
  void answer_device_info_only(bool on);
  // A method that fails with an RPC error from now on.
  void fail_method(const std::string& method);

 private:
  std::optional<std::string> answer(const OneRequestServer::Request& request);
  std::optional<std::string> reply_to(const std::string& body);
  nlohmann::json call(const std::string& method, const nlohmann::json& params);
  bool auth_valid(const nlohmann::json& auth);
  std::string challenge_reply(const nlohmann::json& id, bool stale);
  std::string rpc_reply(const nlohmann::json& id, const char* member, nlohmann::json value) const;

  Options options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Received> received_;
  std::vector<std::string> methods_;
  nlohmann::json hooks_ = nlohmann::json::array();
  std::int64_t next_hook_id_ = 1;
  std::int64_t rev_ = 0;
  std::int64_t next_nonce_ = 1'767'225'600;
  std::set<std::string> open_nonces_;  // compact JSON of each nonce handed out and not yet answered
  bool staled_ = false;
  bool device_info_only_ = false;
  std::set<std::string> failing_;
  OneRequestServer server_;  // last: it serves from construction on, and stops before the rest ends
};

}  // namespace testing_support
