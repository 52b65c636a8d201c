/*
 * Plays the sensor's side of JSON-RPC over HTTP. The server passes each request to answer(), which
 * sends POST /rpc bodies on to reply_to(); that one parses, checks the digest, records the request
 * and lets call() act on the webhooks and settings. A failed or missing digest ends in
 * challenge_reply(), whose nonce the client must use in its next try. The recorded requests,
 * hooks, nonces and switches share mutex_, which reply_to() holds from after the parsing until the
 * reply is built.
 */
#include "testing/fake_shelly.hpp"

#include <algorithm>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace testing_support {

using nlohmann::json;

namespace {

std::string sha256_hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha256");
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    // The high four bits come first, so the byte 0xA7 becomes "a7".
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

std::string base64(const std::string& text) {
  // Each started group of 3 bytes takes 4 characters: 10 bytes give 4 * (12 / 3) = 16.
  // EVP_EncodeBlock also writes a zero byte after them, which lands on the string's own
  // terminator.
  std::string out(4 * ((text.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Each line in extra_headers must bring its own line ending, because Content-Length follows
// directly.
std::string http_reply(int status, std::string_view reason, std::string_view extra_headers, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Type: application/json\r\nConnection: close\r\n" + std::string(extra_headers) +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

json rpc_error(int code, std::string message) {
  return json{{"code", code}, {"message", std::move(message)}};
}

// The cap counts the URLs kept, not those looked at: with a cap of 2, ["a", 5, "b", "c"] gives
// ["a", "b"]. Anything but an array gives an empty list.
json text_urls(const json& urls, std::size_t cap) {
  json kept = json::array();
  if (!urls.is_array()) return kept;
  for (const auto& url : urls) {
    if (kept.size() == cap) break;
    if (url.is_string()) kept.push_back(url);
  }
  return kept;
}

}  // namespace

FakeShelly::Options& FakeShelly::Options::with_challenges(const json& device) {
  // at() throws when "challenge" or "nonces" is absent, whereas "stale" may be left out and then
  // counts as false.
  const std::string form = device.at("challenge").get<std::string>();
  const std::string kind = device.at("nonces").get<std::string>();
  if (form == "header") {
    challenge = Challenge::header;
  } else if (form == "websocket") {
    challenge = Challenge::websocket;
  } else if (form == "message") {
    challenge = Challenge::message;
  } else {
    throw std::invalid_argument("no challenge form " + form);
  }
  if (kind != "base64" && kind != "number") throw std::invalid_argument("no nonce kind " + kind);
  nonces = kind == "base64" ? Nonces::base64 : Nonces::number;
  stale_once = device.value("stale", false);
  return *this;
}

FakeShelly::FakeShelly(Options options)
    : options_(std::move(options)),
      server_("127.0.0.1", 0, "the fake sensor cannot listen", OneRequestServer::Unanswered::close,
              [this](const OneRequestServer::Request& request) { return answer(request); }) {}

FakeShelly::~FakeShelly() = default;

std::string FakeShelly::host() const {
  return "127.0.0.1:" + std::to_string(server_.port());
}

std::vector<FakeShelly::Received> FakeShelly::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::string> FakeShelly::methods() const {
  std::lock_guard lock(mutex_);
  return methods_;
}

bool FakeShelly::wait_for_method(const std::string& method, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before waiting, so a method that arrived earlier returns true at once.
  return arrived_.wait_for(lock, timeout,
                           [&] { return std::find(methods_.begin(), methods_.end(), method) != methods_.end(); });
}

json FakeShelly::hooks() const {
  std::lock_guard lock(mutex_);
  return hooks_;
}

void FakeShelly::set_hooks(json hooks) {
  std::lock_guard lock(mutex_);
  hooks_ = std::move(hooks);
  for (const auto& hook : hooks_) {
    if (hook.contains("id") && hook["id"].is_number_integer()) {
      // Keeps new ids clear of the given ones: after hooks with ids 3 and 7 the next created hook
      // gets 8. The counter never goes down, even if the new list is empty.
      next_hook_id_ = std::max(next_hook_id_, hook["id"].get<std::int64_t>() + 1);
    }
  }
}

void FakeShelly::answer_device_info_only(bool on) {
  std::lock_guard lock(mutex_);
  device_info_only_ = on;
}

void FakeShelly::fail_method(const std::string& method) {
  std::lock_guard lock(mutex_);
  failing_.insert(method);
}

std::optional<std::string> FakeShelly::answer(const OneRequestServer::Request& request) {
  // The space after /rpc is part of the match, so a longer path such as /rpc/Webhook.List gets the
  // 404.
  if (request.body && request.raw.starts_with("POST /rpc ")) return reply_to(*request.body);
  return http_reply(404, "Not Found", "", "");
}

std::string FakeShelly::rpc_reply(const json& id, const char* member, json value) const {
  json out = json::object();
  out["id"] = id;
  out["src"] = options_.id;
  out[member] = std::move(value);
  return out.dump();
}

// Checks the "auth" object against the digest worked out from the password, and uses up the nonce
// on success. A failed try leaves the nonce open. The caller must hold the mutex, since
// open_nonces_ is read and changed here.
bool FakeShelly::auth_valid(const json& auth) {
  if (!auth.is_object()) return false;
  const auto text = [&](const char* name) {
    const auto it = auth.find(name);
    return it != auth.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const auto nonce = auth.find("nonce");
  const auto cnonce = auth.find("cnonce");
  // Nonces are compared as JSON text, so the number 5 and the string "5" are different nonces and
  // a client must send back the type it was given.
  if (nonce == auth.end() || !open_nonces_.contains(nonce->dump())) return false;
  if (cnonce == auth.end() || !cnonce->is_number_unsigned()) return false;
  if (text("username") != "admin" || text("realm") != options_.id || text("algorithm") != "SHA-256") return false;
  // The digest is taken over the bare nonce; dump() would put quotes around a Base64 one.
  const std::string nonce_text = nonce->is_string() ? nonce->get<std::string>() : nonce->dump();
  const std::string ha1 = sha256_hex("admin:" + options_.id + ":" + options_.password);
  // The RPC digest has no HTTP method or path in it; these fixed words stand in their place.
  const std::string ha2 = sha256_hex("dummy_method:dummy_uri");
  const std::string expected =
      sha256_hex(ha1 + ":" + nonce_text + ":1:" + std::to_string(cnonce->get<std::uint64_t>()) + ":auth:" + ha2);
  const std::string given = text("response");
  // The sizes must agree first, because CRYPTO_memcmp reads expected.size() bytes from both sides.
  if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), expected.size()) != 0) {
    return false;
  }
  // The nonce count is 1 for every answer: a second one to the same nonce would be a replay.
  open_nonces_.erase(nonce->dump());
  return true;
}

std::string FakeShelly::challenge_reply(const json& id, bool stale) {
  // The counter makes each nonce differ from the ones before. The first is 1767225600, sent as
  // that number or as the Base64 of its ten digits.
  const std::int64_t count = next_nonce_++;
  const json nonce = options_.nonces == Options::Nonces::number ? json(count) : json(base64(std::to_string(count)));
  // Stored in the same compact form that auth_valid() looks up.
  open_nonces_.insert(nonce.dump());
  const std::string nonce_text = nonce.is_string() ? nonce.get<std::string>() : nonce.dump();
  const json challenge = {
      {"auth_type", "digest"}, {"nonce", nonce}, {"nc", 1}, {"realm", options_.id}, {"algorithm", "SHA-256"}};
  switch (options_.challenge) {
    case Options::Challenge::header:
      return "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest qop=\"auth\", realm=\"" + options_.id +
             "\", nonce=\"" + nonce_text + "\", algorithm=SHA-256" + (stale ? ", stale=true" : "") +
             "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    case Options::Challenge::websocket:
      return http_reply(401, "Unauthorized", "", rpc_reply(id, "error", rpc_error(401, challenge.dump())));
    case Options::Challenge::message:
      // The third form is built below the switch: the challenge is JSON text inside the top-level
      // "message", so the client has to parse twice.
      break;
  }
  json body = json::object();
  body["code"] = 401;
  body["id"] = id;
  body["message"] = challenge.dump();
  return http_reply(401, "Unauthorized", "", body.dump());
}

std::optional<std::string> FakeShelly::reply_to(const std::string& body) {
  // With exceptions off, broken JSON gives a discarded value, which is not an object and so ends
  // in the 400 below with a null id.
  const json request = json::parse(body, nullptr, false);
  std::unique_lock lock(mutex_);
  const json id = request.is_object() && request.contains("id") ? request["id"] : json(nullptr);
  const auto method_it = request.is_object() ? request.find("method") : request.end();
  if (!request.is_object() || method_it == request.end() || !method_it->is_string()) {
    received_.push_back({request, 400});
    return http_reply(400, "Bad Request", "", rpc_reply(id, "error", rpc_error(-32700, "bad request")));
  }
  const std::string method = method_it->get<std::string>();
  // Shelly.GetDeviceInfo is never protected.
  if (!options_.password.empty() && method != "Shelly.GetDeviceInfo") {
    const auto auth = request.find("auth");
    const bool valid = auth != request.end() && auth_valid(*auth);
    // auth_valid() has already used up the nonce here, so the client has to sign the new one.
    // staled_ limits this to the first valid digest; the next one passes.
    const bool stale = valid && options_.stale_once && !staled_;
    if (!valid || stale) {
      staled_ = staled_ || stale;
      // A refused call is recorded in received_ but not in methods_, so wait_for_method() does not
      // see it.
      received_.push_back({request, 401});
      arrived_.notify_all();
      return challenge_reply(id, stale);
    }
  }
  if (device_info_only_ && method != "Shelly.GetDeviceInfo") {
    // Status 0 marks a call without an answer. The empty optional makes the server close the
    // connection, as set up in the constructor.
    received_.push_back({request, 0});
    methods_.push_back(method);
    arrived_.notify_all();
    return std::nullopt;
  }
  received_.push_back({request, 200});
  methods_.push_back(method);
  // The mutex is still held here, so a test woken in wait_for_method() goes on only after call()
  // has run, and then finds the new hooks.
  arrived_.notify_all();
  // RPC errors travel in an HTTP 200. The call already counts as received, but call() is skipped,
  // so a failing method changes nothing.
  if (failing_.contains(method))
    return http_reply(200, "OK", "", rpc_reply(id, "error", rpc_error(-103, method + " failed")));
  const json params = request.contains("params") ? request["params"] : json::object();
  json result = call(method, params);
  // "__error" is a private mark from call() and is not sent: its content becomes the reply's
  // "error" member.
  if (result.is_object() && result.contains("__error")) {
    return http_reply(200, "OK", "", rpc_reply(id, "error", result["__error"]));
  }
  return http_reply(200, "OK", "", rpc_reply(id, "result", std::move(result)));
}

// The device's side of each method; called with the mutex held.
json FakeShelly::call(const std::string& method, const json& params) {
  const auto fail = [](int code, std::string message) {
    return json{{"__error", rpc_error(code, std::move(message))}};
  };
  if (method == "Shelly.GetDeviceInfo") {
    return json{{"name", nullptr},
                {"id", options_.id},
                {"mac", options_.mac},
                {"slot", 0},
                {"model", "SNSN-0013A"},
                {"gen", 2},
                {"fw_id", "20231107-164738/1.0.8-g"},
                {"ver", "1.0.8"},
                {"app", "Flood"},
                {"auth_en", !options_.password.empty()},
                {"auth_domain", options_.password.empty() ? json(nullptr) : json(options_.id)}};
  }
  if (method == "Webhook.List") return json{{"hooks", hooks_}, {"rev", rev_}};
  if (method == "Webhook.Create") {
    if (!params.is_object() || !params.contains("event") || !params["event"].is_string()) {
      return fail(-103, "Missing required argument 'event'!");
    }
    // The cap applies to creation alone; set_hooks() may put in a longer list.
    if (hooks_.size() >= options_.max_hooks) return fail(-103, "No free slots for hooks");
    // Ids come from a rising counter rather than from the list's size, so none is handed out
    // twice.
    json hook = {{"id", next_hook_id_++},
                 {"cid", params.value("cid", 0)},
                 {"enable", params.value("enable", true)},
                 {"event", params["event"]},
                 {"name", params.value("name", "")},
                 {"ssl_ca", "ca.pem"},
                 {"urls", text_urls(params.value("urls", json::array()), options_.max_urls_per_hook)},
                 {"condition", nullptr},
                 {"repeat_period", 0}};
    hooks_.push_back(hook);
    return json{{"id", hook["id"]}, {"rev", ++rev_}};
  }
  if (method == "Webhook.Update") {
    if (!params.is_object() || !params.contains("id")) return fail(-103, "Missing required argument 'id'!");
    for (auto& hook : hooks_) {
      // Changes the first hook with this id, and in it just the fields that were sent; "urls"
      // replaces the whole list, cut to the cap again. The revision rises even if the values are
      // the same.
      if (hook.contains("id") && hook["id"] == params["id"]) {
        if (params.contains("enable")) hook["enable"] = params["enable"];
        if (params.contains("urls")) hook["urls"] = text_urls(params["urls"], options_.max_urls_per_hook);
        return json{{"rev", ++rev_}};
      }
    }
    return fail(-105, "Argument 'id', value " + params["id"].dump() + " not found!");
  }
  if (method == "BLE.SetConfig") return json{{"restart_required", options_.restart_required}};
  // A null result is not an object, so it passes the error check in reply_to() and is sent as
  // "result": null.
  if (method == "Shelly.Reboot") return nullptr;
  return fail(404, "No handler for " + method);
}

}  // namespace testing_support
