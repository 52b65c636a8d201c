/*
 * Parses a sensor's HTTP answer without keeping any state: the body text becomes JSON first, and
 * that JSON then goes to the challenge readers for a 401 or to read_rpc_answer for the outcome of
 * the call. A challenge is looked for in the header, then in the body's own message, then in its
 * error message, and the first source that yields one wins. Malformed input gives an empty
 * optional or a null JSON value, so callers must test the result.
 */
#include "hub/sensors/shelly_rpc_reply.hpp"

#include <cstdint>
#include <map>

#include "hub/core/text.hpp"
#include "hub/net/peer_json.hpp"

namespace hub {

using Json = nlohmann::json;

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

// The parameters of a Digest challenge by lower-case name (the first of a repeated name), or none
// when the text is not one: "Digest" then name=value pairs apart by commas, a value a token or a
// quoted string with backslash escapes.
std::optional<std::map<std::string, std::string>> digest_parameters(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && is_space(text[at])) ++at;
  // The scheme must be followed by a space or tab: a bare "Digest" is no challenge, while "Digest
  // " passes with an empty parameter map and fails later for want of a realm.
  const std::size_t scheme_end = text.find_first_of(" \t", at);
  if (scheme_end == std::string_view::npos || !ascii_iequal(text.substr(at, scheme_end - at), "digest")) {
    return std::nullopt;
  }
  at = scheme_end;
  std::map<std::string, std::string> parameters;
  for (;;) {
    while (at < text.size() && (is_space(text[at]) || text[at] == ',')) ++at;
    if (at == text.size()) return parameters;
    const std::size_t name_end = text.find_first_of("= \t,\"", at);
    // Refuses a name with no delimiter after it, as in a trailing "stale", and an empty name, as
    // in "=x". Past this check `at` moves forward on every round, so the loop ends.
    if (name_end == std::string_view::npos || name_end == at) return std::nullopt;
    std::string name = ascii_lower(text.substr(at, name_end - at));
    at = name_end;
    while (at < text.size() && is_space(text[at])) ++at;
    if (at == text.size() || text[at] != '=') return std::nullopt;
    ++at;
    while (at < text.size() && is_space(text[at])) ++at;
    std::string value;
    if (at < text.size() && text[at] == '"') {
      ++at;
      for (;;) {
        if (at == text.size()) return std::nullopt;
        const char c = text[at++];
        if (c == '"') break;
        if (c == '\\') {
          if (at == text.size()) return std::nullopt;
          value.push_back(text[at++]);
        } else {
          value.push_back(c);
        }
      }
    } else {
      // An unquoted value runs to the next blank, comma or the end of the text; in "nonce=,
      // realm=r" it is empty.
      const std::size_t end = std::min(text.find_first_of(" \t,", at), text.size());
      value = std::string(text.substr(at, end - at));
      at = end;
    }
    parameters.emplace(std::move(name), std::move(value));
  }
}

// A nonce of digits is a number when JSON and the page's numbers both carry it exactly.
Json nonce_value(const std::string& text) {
  // Fifteen digits stay below 2^53, the limit for exact whole numbers in a double, and stoull
  // cannot overflow on them. "1767225600" becomes a number; "007" stays text, because a number
  // would lose its zeros.
  const bool digits = !text.empty() && text.size() <= 15 && (text.size() == 1 || text.front() != '0') &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  return digits ? Json(static_cast<std::uint64_t>(std::stoull(text))) : Json(text);
}

std::optional<AuthChallenge> challenge_of_message(const Json& holder) {
  if (!holder.is_object()) return std::nullopt;
  const auto message = holder.find("message");
  if (message == holder.end() || !message->is_string()) return std::nullopt;
  const Json parsed = parse_peer_json(message->get_ref<const std::string&>());
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  const auto realm = parsed.find("realm");
  const auto nonce = parsed.find("nonce");
  // A nonce of any JSON type is taken here, null included; only its absence fails. A challenge
  // from a body is never marked stale.
  if (realm == parsed.end() || !realm->is_string() || nonce == parsed.end()) return std::nullopt;
  return AuthChallenge{realm->get<std::string>(), *nonce, false};
}

}  // namespace

Json read_rpc_body(std::string_view body) {
  Json parsed = parse_peer_json(body);
  return parsed.is_discarded() ? Json(nullptr) : parsed;
}

std::optional<AuthChallenge> read_header_challenge(std::string_view header) {
  const auto parameters = digest_parameters(header);
  if (!parameters) return std::nullopt;
  const auto realm = parameters->find("realm");
  const auto nonce = parameters->find("nonce");
  if (realm == parameters->end() || nonce == parameters->end() || nonce->second.empty()) return std::nullopt;
  // A header that names no algorithm is accepted. One that names another, such as MD5, is refused,
  // which lets read_reply_challenge fall back to the body.
  if (const auto algorithm = parameters->find("algorithm");
      algorithm != parameters->end() && !ascii_iequal(algorithm->second, "SHA-256")) {
    return std::nullopt;
  }
  const auto stale = parameters->find("stale");
  return AuthChallenge{realm->second, nonce_value(nonce->second),
                       stale != parameters->end() && ascii_iequal(stale->second, "true")};
}

std::optional<AuthChallenge> read_auth_challenge(const Json& body) {
  if (auto top = challenge_of_message(body)) return top;
  if (body.is_object()) {
    if (const auto error = body.find("error"); error != body.end()) return challenge_of_message(*error);
  }
  return std::nullopt;
}

std::optional<AuthChallenge> read_reply_challenge(std::optional<std::string_view> header, const Json& body) {
  if (header) {
    if (auto from_header = read_header_challenge(*header)) return from_header;
  }
  return read_auth_challenge(body);
}

RpcAnswer read_rpc_answer(const Json& body) {
  if (body.is_object()) {
    // The presence of "error" decides, not its value: {"error":null} fails the call with "rpc
    // error", and an error beside a result wins over it.
    if (const auto error = body.find("error"); error != body.end()) {
      if (error->is_object()) {
        const auto message = error->find("message");
        if (message != error->end() && message->is_string()) return {nullptr, message->get<std::string>()};
      }
      return {nullptr, std::string("rpc error")};
    }
    if (const auto result = body.find("result"); result != body.end()) return {*result, std::nullopt};
  }
  return {body, std::nullopt};
}

}  // namespace hub
