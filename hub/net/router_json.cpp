/*
 * Turns a router's answer body into a JSON value and reads single fields out of it. The body goes
 * through the depth check, then the rewrite of its -0 tokens, then the parser; a body that is too
 * deep or does not parse comes back as a discarded value with a reason. The field readers find
 * members through json_member, whose pointer refers into the value passed in and must not outlive
 * it.
 */
#include "hub/net/router_json.hpp"

#include <optional>
#include <string>

#include "hub/core/numbers.hpp"
#include "hub/core/text.hpp"
#include "hub/net/peer_json.hpp"

namespace hub {

namespace {

// A "-0" followed by one of these belongs to a longer token and must reach the parser unchanged.
// Without the digits in this test, the invalid -01 would become -0.01 and parse.
bool continues_number(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E';
}

// The body with every integer token -0 outside strings written as -0.0; none when it has none.
std::optional<std::string> signed_zeros_as_floats(std::string_view body) {
  std::optional<std::string> out;
  // End of the part of the body already in out. For [-0,5] the match at 1 appends "[-0" and ".0"
  // and sets this to 3; the tail ",5]" follows after the walk, giving [-0.0,5].
  std::size_t copied = 0;
  walk_outside_strings(body, [&](std::size_t i) {
    if (body[i] == '-' && i + 1 < body.size() && body[i + 1] == '0' &&
        (i + 2 == body.size() || !continues_number(body[i + 2]))) {
      if (!out) out.emplace();
      out->append(body.substr(copied, i + 2 - copied)).append(".0");
      copied = i + 2;
    }
    return true;
  });
  if (out) out->append(body.substr(copied));
  return out;
}

nlohmann::json discarded(std::string* fault, std::string_view why) {
  if (fault) *fault = "error decoding response body: " + std::string(why);
  return nlohmann::json(nlohmann::json::value_t::discarded);
}

}  // namespace

nlohmann::json parse_router_answer(std::string_view body, std::string* fault) {
  if (json_nests_deeper_than(body, router_json_depth)) return discarded(fault, "nested deeper than any router answer");
  const auto rewritten = signed_zeros_as_floats(body);
  // This view may borrow from rewritten, which has to stay alive until the parse is done.
  const std::string_view text = rewritten ? std::string_view(*rewritten) : body;
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // The library's texts begin with its own "[json.exception.parse_error.101] " tag.
    std::string_view what = e.what();
    if (what.starts_with("[json.exception.")) {
      if (const auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    return discarded(fault, what);
  }
}

const nlohmann::json* json_member(const nlohmann::json& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(name);
  return it == value.end() ? nullptr : &*it;
}

std::optional<std::string> json_text(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto trimmed = trim_unicode(value.get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<double> json_number_or_text(const nlohmann::json& value) {
  // An integer beyond 2^53 may be rounded here, since a double cannot hold each of them exactly.
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parse_float(trim_unicode(value.get_ref<const std::string&>()));
  return std::nullopt;
}

std::optional<std::string> json_text_member(const nlohmann::json& object,
                                            std::initializer_list<std::string_view> names) {
  for (const auto name : names) {
    if (const auto* member = json_member(object, name)) {
      if (auto text = json_text(*member)) return text;
    }
  }
  return std::nullopt;
}

std::optional<double> json_number_member(const nlohmann::json& object, std::initializer_list<std::string_view> names) {
  for (const auto name : names) {
    if (const auto* member = json_member(object, name)) return json_number_or_text(*member);
  }
  return std::nullopt;
}

}  // namespace hub
