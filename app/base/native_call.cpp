/*
 * Turns the named arguments of a page call into C++ values, and a command's answer into the JSON
 * text the page receives. A public reader such as u16 picks a converter and goes through required
 * or optional. Both look the key up with member, then run the converter on what was found.
 * Converters see only the value and report a bare detail, which failure wraps with the key and the
 * command name. They check the kind before calling get, so a mismatch comes back as an error value
 * and not as a JSON library exception.
 */
#include "app/base/native_call.hpp"

#include <fmt/format.h>

#include <limits>

namespace app {
namespace {

using json = nlohmann::json;

// What the reader found where it expected something else, described as a JSON reader does.
std::string found_text(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    // Signed and unsigned integers are separate kinds in the library. Each is read through its own
    // type, so -1 prints as -1 and a value above the signed range does not print as negative.
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", value.get<double>());
    case json::value_t::string:
      // dump adds the quotes and escapes, so the text 22 appears as string "22". The replace
      // handler matters because the default one throws on invalid UTF-8.
      return fmt::format("string {}", value.dump(-1, ' ', false, json::error_handler_t::replace));
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::unexpected<std::string> invalid_type(const json& value, std::string_view expected) {
  return std::unexpected(fmt::format("invalid type: {}, expected {}", found_text(value), expected));
}

// An integer in 0..max; a negative or larger integer is an invalid value, anything else a type.
std::expected<std::uint64_t, std::string> unsigned_up_to(const json& value, std::uint64_t max,
                                                         std::string_view expected) {
  // A number parsed from text is unsigned when not negative; one built in code may be signed.
  bool whole = value.is_number_unsigned() || value.is_number_integer();
  // The sign check must come before the unsigned read: a stored -1 read as uint64 becomes
  // 18446744073709551615, which would pass the u64 limit. A value already stored as unsigned skips
  // the signed read, where a large one would turn negative.
  if (whole && (value.is_number_unsigned() || value.get<std::int64_t>() >= 0) && value.get<std::uint64_t>() <= max) {
    return value.get<std::uint64_t>();
  }
  // An integer that gets here is negative or above max, such as 70000 for u16. 22.5 or "22" falls
  // through to the type mismatch instead.
  if (whole) {
    return std::unexpected(fmt::format("invalid value: {}, expected {}", found_text(value), expected));
  }
  return invalid_type(value, expected);
}

std::expected<std::string, std::string> as_text(const json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

std::expected<bool, std::string> as_boolean(const json& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  return v.get<bool>();
}

std::expected<std::uint16_t, std::string> as_u16(const json& v) {
  auto n = unsigned_up_to(v, 0xffff, "u16");
  if (!n) return std::unexpected(n.error());
  // The cast loses nothing, since the limit above was 0xffff.
  return static_cast<std::uint16_t>(*n);
}

std::expected<std::uint64_t, std::string> as_u64(const json& v) {
  // With the largest uint64 as the limit, a negative sign is the one thing that makes an integer
  // fail.
  return unsigned_up_to(v, std::numeric_limits<std::uint64_t>::max(), "u64");
}

std::expected<std::vector<std::string>, std::string> as_text_list(const json& v) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    // The first item that is not a string ends the read, and the detail describes that item, not
    // the list. An empty list is valid and gives an empty vector.
    if (!item.is_string()) return invalid_type(item, "a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::expected<std::map<std::string, std::string>, std::string> as_text_map(const json& v) {
  if (!v.is_object()) return invalid_type(v, "a map");
  std::map<std::string, std::string> out;
  for (const auto& [k, item] : v.items()) {
    if (!item.is_string()) return invalid_type(item, "a string");
    out.emplace(k, item.get<std::string>());
  }
  return out;
}

}  // namespace

std::string CallArgs::failure(std::string_view key, std::string_view detail) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, detail);
}

CallArgs::Read<const json*> CallArgs::member(std::string_view key) const {
  const auto* object = std::get_if<json>(&payload_);
  if (!object) {
    return std::unexpected(failure(
        key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command_, key)));
  }
  // A JSON payload that is not an object, such as null or an array, counts as having no members:
  // required then reports a missing key and optional reports absence.
  if (!object->is_object()) return nullptr;
  auto it = object->find(key);
  if (it == object->end()) return nullptr;
  // The pointer leads into the payload, which CallArgs holds by reference, so the payload must
  // outlive the reader.
  return &*it;
}

template <typename T, typename Convert>
CallArgs::Read<T> CallArgs::required(std::string_view key, Convert convert) const {
  auto found = member(key);
  if (!found) return std::unexpected(found.error());
  // `found` tells whether the lookup worked, `*found` whether the key exists. A null value passes
  // both tests and is refused by the converter as a type mismatch.
  if (!*found) return std::unexpected(failure(key, fmt::format("command {} missing required key {}", command_, key)));
  auto value = convert(**found);
  if (!value) return std::unexpected(failure(key, value.error()));
  return std::move(*value);
}

template <typename T, typename Convert>
CallArgs::Read<std::optional<T>> CallArgs::optional(std::string_view key, Convert convert) const {
  auto found = member(key);
  if (!found) return std::unexpected(found.error());
  // Absence is settled before the converter runs, so null never reaches it. A bytes payload has
  // already failed by then, even for an optional argument.
  if (!*found || (*found)->is_null()) return std::optional<T>{};
  auto value = convert(**found);
  if (!value) return std::unexpected(failure(key, value.error()));
  return std::optional<T>{std::move(*value)};
}

CallArgs::Read<std::string> CallArgs::text(std::string_view key) const {
  // The result type is spelled out because it cannot be deduced from the converter.
  return required<std::string>(key, as_text);
}
CallArgs::Read<std::optional<std::string>> CallArgs::optional_text(std::string_view key) const {
  return optional<std::string>(key, as_text);
}
CallArgs::Read<bool> CallArgs::boolean(std::string_view key) const {
  return required<bool>(key, as_boolean);
}
CallArgs::Read<std::optional<bool>> CallArgs::optional_boolean(std::string_view key) const {
  return optional<bool>(key, as_boolean);
}
CallArgs::Read<std::uint16_t> CallArgs::u16(std::string_view key) const {
  return required<std::uint16_t>(key, as_u16);
}
CallArgs::Read<std::optional<std::uint16_t>> CallArgs::optional_u16(std::string_view key) const {
  return optional<std::uint16_t>(key, as_u16);
}
CallArgs::Read<std::uint64_t> CallArgs::u64(std::string_view key) const {
  return required<std::uint64_t>(key, as_u64);
}
CallArgs::Read<std::optional<std::uint64_t>> CallArgs::optional_u64(std::string_view key) const {
  return optional<std::uint64_t>(key, as_u64);
}
CallArgs::Read<std::vector<std::string>> CallArgs::text_list(std::string_view key) const {
  return required<std::vector<std::string>>(key, as_text_list);
}
CallArgs::Read<std::optional<std::map<std::string, std::string>>> CallArgs::optional_text_map(
    std::string_view key) const {
  return optional<std::map<std::string, std::string>>(key, as_text_map);
}

std::string answer_json(const Answer& answer) {
  // An error sentence becomes a JSON string value. The conditional yields a temporary in both
  // cases, a copy on success, and the const reference keeps it alive until the return.
  const nlohmann::ordered_json& value = answer ? *answer : nlohmann::ordered_json(answer.error());
  // Invalid UTF-8 in an answer is replaced, so a bad byte from a command does not make dump throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace app
