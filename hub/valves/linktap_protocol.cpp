/*
 * Builds the JSON commands for a LinkTap gateway and turns the raw bytes of its answer into a
 * GatewayReply, without any network access of its own. serialize_command gives the text that goes
 * out. On the way back read_gateway_reply splits head from body, checks the HTTP status, finds the
 * JSON and judges its "ret", stopping at the first step that fails. The readers for the watering
 * flag and the volume unit then work on that parsed value. Nothing here keeps state between calls.
 */
#include "hub/valves/linktap_protocol.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/utf8_text.hpp"
#include "hub/core/numbers.hpp"
#include "hub/core/text.hpp"
#include "hub/net/peer_json.hpp"

namespace hub {
using Json = nlohmann::json;

namespace {

constexpr std::size_t dev_id_max_chars = 16;

bool is_http_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string_view volume_unit_text(VolumeUnit unit) {
  return unit == VolumeUnit::litre ? "Litre" : "Gal";
}

// Zero has no text here because read_gateway_reply takes it as success and never asks for one.
std::string_view gateway_error_text(std::int64_t ret) {
  switch (ret) {
    case 1:
      return "Message format error";
    case 2:
      return "CMD message not supported";
    case 3:
      return "Gateway ID not matched";
    case 4:
      return "End device ID error";
    case 5:
      return "End device ID not found";
    case 6:
      return "Gateway internal error";
    case 7:
      return "Conflict with watering plan";
    default:
      return "unknown gateway error";
  }
}

Json status_command(const GatewayAddress& gateway, std::string_view dev_id) {
  return {{"cmd", 3u}, {"dev_id", std::string(dev_id)}, {"gw_id", gateway.gw_id}};
}

// A duration of 0 is sent as 1. The volume limit is left out altogether when there is no cap or it
// is zero, negative or not a number.
Json open_command(const GatewayAddress& gateway, std::string_view dev_id, std::uint64_t duration_secs,
                  std::optional<double> cap) {
  Json command = {{"cmd", 6u},
                  {"dev_id", std::string(dev_id)},
                  {"duration", std::max<std::uint64_t>(duration_secs, 1)},
                  {"gw_id", gateway.gw_id}};
  // Rounds to hundredths: 12.346 becomes 1234.6, then 1235, and is sent as 12.35.
  if (cap && *cap > 0) command["volume_limit"] = std::round(*cap * 100.0) / 100.0;
  return command;
}

Json close_command(const GatewayAddress& gateway, std::string_view dev_id) {
  return {{"cmd", 7u}, {"dev_id", std::string(dev_id)}, {"gw_id", gateway.gw_id}};
}

Json gateway_info_command(const GatewayAddress& gateway) {
  return {{"cmd", 16u}, {"gw_id", gateway.gw_id}};
}

// Writes the command on one line. Bytes in an id that are not valid UTF-8 are replaced, where the
// default handler would throw.
std::string serialize_command(const Json& command) {
  // nlohmann keeps object members sorted by name and writes doubles as the shortest text that
  // reads back the same, with ".0" on whole values.
  return command.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Both parts are views into `reply`, which must outlive them. A CRLF blank line is looked for in
// the whole text before a bare LF one is tried. With neither, everything counts as head and the
// body is empty.
std::pair<std::string_view, std::string_view> split_http_reply(std::string_view reply) {
  for (std::string_view blank : {std::string_view("\r\n\r\n"), std::string_view("\n\n")}) {
    if (const auto at = reply.find(blank); at != std::string_view::npos) {
      return {reply.substr(0, at), reply.substr(at + blank.size())};
    }
  }
  return {reply, {}};
}

std::optional<std::uint16_t> parse_status_line(std::string_view head) {
  if (head.empty()) return std::nullopt;
  std::string_view line = head.substr(0, head.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Each call takes the next word off the front of `line`, so the order of the calls matters:
  // "HTTP/1.1 200 OK" gives the version first, then "200". At the end of the line the word is
  // empty.
  auto next_token = [&line]() {
    std::size_t start = 0;
    while (start < line.size() && is_http_space(line[start])) ++start;
    std::size_t end = start;
    while (end < line.size() && !is_http_space(line[end])) ++end;
    const auto token = line.substr(start, end - start);
    line.remove_prefix(end);
    return token;
  };
  const auto version = next_token();
  if (version.size() < 5 || !version.starts_with("HTTP/")) return std::nullopt;
  const auto code = next_token();
  return parse_integer<std::uint16_t>(code);
}

// Plain bodies pass through untouched. In an HTML page the text from the first "{" to the last "}"
// is taken: <html><body>{"ret":0}</body></html> gives {"ret":0}. A page without such a pair is
// returned whole and left to the parser to refuse.
std::string_view json_text_of_reply(std::string_view body) {
  if (body.find("<html") == std::string_view::npos && body.find("<body") == std::string_view::npos) return body;
  const auto open = body.find('{');
  const auto close = body.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return body;
  return body.substr(open, close - open + 1);
}

GatewayReply read_gateway_reply(std::string_view reply_bytes) {
  GatewayReply out;
  // `head` and `body` below point into this string, so it has to live until the JSON is parsed.
  const std::string text = common::decode_utf8_lossy(reply_bytes);
  const auto [head, body] = split_http_reply(text);
  const auto status = parse_status_line(head);
  if (!status) {
    out.error = "gateway sent no status line";
    return out;
  }
  if (*status < 200 || *status > 299) {
    out.error = fmt::format("gateway returned HTTP {}", *status);
    return out;
  }
  // The parser skips exactly space, tab, CR and LF around the value and refuses anything after it.
  Json value = parse_peer_json(json_text_of_reply(body));
  if (value.is_discarded()) {
    out.error = "gateway reply was not JSON";
    return out;
  }
  std::optional<std::int64_t> ret;
  if (value.is_object()) {
    if (const auto it = value.find("ret"); it != value.end()) {
      // nlohmann's is_number_integer is also true for unsigned numbers, hence the second test. An
      // unsigned value too large for int64 leaves `ret` unset, as does a text or a fraction, and
      // an unset `ret` is not an error.
      if (it->is_number_integer() && !it->is_number_unsigned()) {
        ret = it->get<std::int64_t>();
      } else if (it->is_number_unsigned() &&
                 it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        ret = static_cast<std::int64_t>(it->get<std::uint64_t>());
      }
    }
  }
  if (ret && *ret != 0) {
    out.ret = ret;
    out.error = std::string(gateway_error_text(*ret));
    // The JSON is kept with the refusal because discovery reads the gateway's id from such a
    // reply.
    out.json = std::move(value);
    return out;
  }
  out.ok = true;
  out.json = std::move(value);
  return out;
}

// Accepts the flag as a boolean, a number or a text. Of texts only exactly "1" and "true" count as
// set; null, arrays and objects are false.
bool gateway_flag(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() != 0;
  if (value.is_number_float()) return value.get<double>() != 0.0;
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    return text == "1" || text == "true";
  }
  return false;
}

// Looks in the first entry of a non-empty "dev_stat" list, otherwise in the reply itself. None
// means the reply doesn't say, which callers must keep apart from false.
std::optional<bool> read_is_watering(const Json& reply) {
  const Json* source = &reply;
  if (reply.is_object()) {
    if (const auto it = reply.find("dev_stat"); it != reply.end() && it->is_array() && !it->empty()) {
      source = &it->front();
    }
  }
  if (!source->is_object()) return std::nullopt;
  const auto it = source->find("is_watering");
  if (it == source->end()) return std::nullopt;
  return gateway_flag(*it);
}

VolumeUnit volume_unit_of_reply(const GatewayReply& reply) {
  if (!reply.ok || !reply.json.is_object()) return VolumeUnit::gallon;
  const auto it = reply.json.find("vol_unit");
  if (it != reply.json.end() && it->is_string() && it->get_ref<const std::string&>() == "L") return VolumeUnit::litre;
  return VolumeUnit::gallon;
}

// Trims before cutting, so leading blanks don't use up the 16 characters. A blank text comes back
// empty, and parse_gateway_info drops it.
std::string normalize_dev_id(std::string_view text) {
  return std::string(truncate_chars(trim_unicode(text), dev_id_max_chars));
}

}  // namespace hub
