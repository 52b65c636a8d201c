#pragma once

// The rules for reading a router's JSON answer. Routers disagree on types (numbers arrive as
// text, text arrives padded), so every reader goes through these: they never fail, and what they
// cannot read is absent.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hub/net/peer_json.hpp"

namespace hub {

// The payload a router's answer envelope holds (pointing into the answer), or the sentence why
// there is none. A plain struct rather than std::expected: the fuzzers build the readers with a
// compiler whose library lacks it.
struct Unwrapped {
  const nlohmann::json* payload = nullptr;
  std::string failure;
  explicit operator bool() const { return payload != nullptr; }
};

// A router's answer body as JSON; discarded (`is_discarded()`) when it is not JSON or nests
// deeper than `router_json_depth`, which no router answer does and which would exhaust the stack
// of every recursive walk over it. An integer written -0 keeps its sign (it is read as -0.0; the
// JSON library would make it 0, and a position of -0° 30' would then lie north of the equator).
// `fault`, when given, gets the reason of a discarded answer: "error decoding response body: "
// and the reader's description.
inline constexpr std::size_t router_json_depth = peer_json_depth;
nlohmann::json parse_router_answer(std::string_view body, std::string* fault = nullptr);

// The member `name` of an object, looked up by exact name; null when the value is not an object
// or has no such member.
const nlohmann::json* json_member(const nlohmann::json& value, std::string_view name);

// A JSON string trimmed of white space; empty or not a string: none.
std::optional<std::string> json_text(const nlohmann::json& value);

// A JSON number of any form, or a JSON string whose trimmed content reads as a number; else none.
std::optional<double> json_number_or_text(const nlohmann::json& value);

// The first of the named members that holds usable text; an empty or non-string member passes
// on to the next name.
std::optional<std::string> json_text_member(const nlohmann::json& object,
                                            std::initializer_list<std::string_view> names);

// The first of the named members that is present, read as a number: only an absent member passes
// on to the next name, so a present member that is not a number gives none.
std::optional<double> json_number_member(const nlohmann::json& object, std::initializer_list<std::string_view> names);

}  // namespace hub
