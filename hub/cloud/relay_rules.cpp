/*
 * Builds the relay's addresses and JSON frames and computes its nonces, ping periods, back-off
 * waits and redacted log texts. The websocket address is made from the ordinary cloud call, so
 * both carry the same query with the encoded token; redaction then looks for the token raw and in
 * the encodings it may take in an address. No state is kept between calls: callers hold the nonce
 * counter and the failure count and pass them in, and only new_relay_nonce reads the clock.
 */
#include "hub/cloud/relay_rules.hpp"

#include <algorithm>
#include <bit>

#include <fmt/format.h>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <nlohmann/json.hpp>

#include "hub/core/hub_config.hpp"
#include "hub/core/text.hpp"
#include "hub/net/form_urlencoded.hpp"
#include "hub/version.hpp"

namespace hub {
namespace {

constexpr std::uint64_t golden_ratio_64 = 0x9e3779b97f4a7c15ULL;
constexpr int nonce_counter_rotation = 29;
constexpr std::string_view nonce_alphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view redacted = "\u2026redacted\u2026";

bool alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string escape_bytes(std::string_view text, bool (*keep)(unsigned char), bool space_as_plus, bool upper) {
  const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (keep(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ' && space_as_plus) {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    }
  }
  return out;
}

bool unreserved(unsigned char c) {
  return alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Bytes that are not valid UTF-8 become U+FFFD; the default handler would throw on them, and a
// result's body may hold anything.
std::string dump_compact(const nlohmann::json& doc) {
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::expected<std::string, std::string> cloud_call_url(std::string_view api_base, std::string_view path,
                                                       const HubConfig& config) {
  while (!api_base.empty() && api_base.back() == '/') api_base.remove_suffix(1);
  const std::string joined = std::string(api_base) + std::string(path);
  auto parsed = boost::urls::parse_uri(joined);
  if (!parsed) return std::unexpected(parsed.error().message());
  boost::urls::url url(*parsed);
  std::string query = url.has_query() && !url.encoded_query().empty() ? std::string(url.encoded_query()) + "&" : "";
  query += fmt::format("vid={}&device={}&t={}", form_urlencode(config.vid), form_urlencode(config.hub_id),
                       form_urlencode(config.token));
  // The values are encoded already; set_query would escape their percent signs a second time.
  url.set_encoded_query(query);
  return std::string(url.buffer());
}

std::expected<std::string, std::string> relay_ws_url(std::string_view api_base, const HubConfig& config) {
  auto call = cloud_call_url(api_base, "/api/hub/ws", config);
  if (!call) return call;
  // The text was just written out of a valid url, so this second parse is dereferenced without a
  // check.
  boost::urls::url url(*boost::urls::parse_uri(*call));
  std::string scheme = ascii_lower(url.scheme());
  if (scheme == "http") {
    scheme = "ws";
  } else if (scheme == "https") {
    scheme = "wss";
  } else {
    return std::unexpected(fmt::format("unsupported worker scheme {}", scheme));
  }
  try {
    url.set_scheme(scheme);
  } catch (const std::exception&) {
    return std::unexpected("could not set the websocket scheme");
  }
  return std::string(url.buffer());
}

std::string hello_frame(const HubConfig& config, const std::vector<std::string>& lan_ips,
                        const std::optional<std::string>& web_version) {
  // An object's members are written in the byte order of their names.
  nlohmann::json doc = nlohmann::json::object();
  doc["httpPort"] = config.http_port;
  doc["hubId"] = config.hub_id;
  doc["lanIps"] = nlohmann::json::array();
  for (const auto& ip : lan_ips) doc["lanIps"].push_back(ip);
  doc["type"] = "hello";
  doc["version"] = std::string(hub_version);
  doc["webVersion"] = web_version ? nlohmann::json(*web_version) : nlohmann::json(nullptr);
  return dump_compact(doc);
}

std::string result_frame(std::string_view id, std::uint16_t status, std::string_view body) {
  nlohmann::json doc = nlohmann::json::object();
  doc["body"] = std::string(body);
  doc["id"] = std::string(id);
  doc["status"] = status;
  doc["type"] = "result";
  return dump_compact(doc);
}

// The nonce goes in unescaped, which holds for the digits and lower-case letters of
// relay_nonce_at; a quote or backslash would break the JSON.
std::string nonce_ping_frame(std::string_view nonce) {
  return fmt::format(R"({{"type":"ping","n":"{}"}})", nonce);
}

std::string relay_nonce_at(std::uint64_t unix_ns, std::uint64_t counter) {
  // The rotation keeps a step of the counter from cancelling a tick of the clock: without it,
  // clock 2 with counter 2 and clock 3 with counter 3 would give the same value.
  std::uint64_t value = unix_ns ^ golden_ratio_64 ^ std::rotl(counter, nonce_counter_rotation);
  std::string nonce;
  // Runs the full length even once value reaches 0, so a small value is filled up with '0' digits.
  for (std::size_t i = 0; i < nonce_length; ++i) {
    nonce.push_back(nonce_alphabet[value % 36]);
    value /= 36;
  }
  return nonce;
}

std::string new_relay_nonce(std::uint64_t counter) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return relay_nonce_at(ns < 0 ? 0 : static_cast<std::uint64_t>(ns), counter);
}

std::uint64_t nonce_ping_period_secs(std::uint64_t setting) {
  if (setting == 0) return 900;
  return std::clamp<std::uint64_t>(setting, 60, 3600);
}

std::uint64_t relay_backoff_secs(std::uint32_t failures) {
  // The exponent is capped because shifting by 64 or more is undefined. No failures give 1 s, 5
  // give 32 s, and 6 give 64, cut to 60 s.
  return std::min<std::uint64_t>(std::uint64_t{1} << std::min<std::uint32_t>(failures, 16), relay_backoff_max_secs);
}

std::uint32_t next_relay_failures(std::uint32_t failures, bool clean, std::int64_t secs) {
  if (clean || secs >= relay_stable_session_secs) return 0;
  // The count stops at its maximum; wrapping to 0 would restart the back-off at its shortest wait.
  return failures == UINT32_MAX ? failures : failures + 1;
}

std::string timed_out_text(std::string_view label, std::chrono::seconds limit) {
  return fmt::format("{} timed out after {}s", label, limit.count());
}

// The search goes on in the input behind each match, so an inserted marker is never searched in
// this pass, and "aaa" without "aa" leaves the marker and one "a". An empty secret must return
// early: it would match at the same place forever.
std::string replace_text(std::string_view text, std::string_view secret) {
  if (secret.empty()) return std::string(text);
  std::string out;
  for (std::size_t at = 0;;) {
    const auto found = text.find(secret, at);
    if (found == std::string_view::npos) {
      out.append(text.substr(at));
      return out;
    }
    out.append(text.substr(at, found - at));
    out.append(redacted);
    at = found + secret.size();
  }
}

std::string redact_secret(std::string_view text, std::string_view secret) {
  std::string out = replace_text(text, secret);
  // The encodings differ in more than the case of hex digits: "~*" is "%7E*" form-urlencoded but
  // "~%2A" or "~%2a" percent-encoded, so each needs its own pass.
  for (const auto& form : {form_urlencode(secret), escape_bytes(secret, unreserved, false, true),
                           escape_bytes(secret, unreserved, false, false)}) {
    out = replace_text(out, form);
  }
  return out;
}

}  // namespace hub
