/*
 * Turns the text of a router's answer into JSON in two steps. A scan first rewrites integer minus
 * zeros as floats, copying the body only when it finds one; the library then parses the result,
 * and its exceptions become error texts.
 */
#include "hub/routers/router_answer.hpp"

#include <optional>

namespace hub {
namespace {

// Digits count too: "-01" must reach the parser unchanged and be refused, whereas inserting ".0"
// after "-0" would make it the valid number -0.01.
bool continues_number(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E';
}

// The body with every integer token -0 outside strings written as -0.0; none when it has none.
std::optional<std::string> signed_zeros_as_floats(std::string_view body) {
  std::optional<std::string> out;
  // Everything before this offset is already in `out`, once there is one.
  std::size_t copied = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '-' && i + 1 < body.size() && body[i + 1] == '0' &&
               (i + 2 == body.size() || !continues_number(body[i + 2]))) {
      if (!out) out.emplace();
      out->append(body.substr(copied, i + 2 - copied)).append(".0");
      copied = i + 2;
      ++i;
    }
  }
  if (out) out->append(body.substr(copied));
  return out;
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_router_json(std::string_view body) {
  const auto rewritten = signed_zeros_as_floats(body);
  // A view into `rewritten`, which must therefore outlive the parse.
  const std::string_view text = rewritten ? std::string_view(*rewritten) : body;
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // The library's texts begin with its own "[json.exception.parse_error.101] " tag.
    std::string_view what = e.what();
    if (what.starts_with("[json.exception.")) {
      if (const auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    return std::unexpected("error decoding response body: " + std::string(what));
  }
}

}  // namespace hub
