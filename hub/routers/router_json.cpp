/*
 * Parses a router's answer without throwing and reads loosely typed members from it. Bad JSON and
 * too deep nesting both come back as a discarded value. The member readers build on json_member,
 * which gives null for anything but an object, so callers need not check the type first.
 */
#include "hub/routers/router_json.hpp"

#include "hub/core/numbers.hpp"
#include "hub/core/text.hpp"

namespace hub {

nlohmann::json parse_router_answer(std::string_view body) {
  std::size_t depth = 0;
  bool in_string = false;
  // Depth is counted before parsing, so an over-deep body never reaches the parser. Brackets
  // inside strings do not count.
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character; otherwise the quote in \" would seem to end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > router_json_depth) return nlohmann::json(nlohmann::json::value_t::discarded);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return nlohmann::json::parse(body, nullptr, false);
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
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parse_float(trim_unicode(value.get_ref<const std::string&>()));
  return std::nullopt;
}

std::optional<std::string> json_text_member(const nlohmann::json& object,
                                            std::initializer_list<std::string_view> names) {
  for (const auto name : names) {
    if (const auto* member = json_member(object, name)) {
      // An empty or non-text member is passed over and the next name tried.
      if (auto text = json_text(*member)) return text;
    }
  }
  return std::nullopt;
}

std::optional<double> json_number_member(const nlohmann::json& object, std::initializer_list<std::string_view> names) {
  for (const auto name : names) {
    // The first name present decides, even when its value is no number.
    if (const auto* member = json_member(object, name)) return json_number_or_text(*member);
  }
  return std::nullopt;
}

}  // namespace hub
