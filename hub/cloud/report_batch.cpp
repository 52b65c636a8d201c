/*
 * Turns readings and events into what the hub posts, and into what it may log of that post. The
 * builders gather name/value lists into a map, so a repeated name ends as one value; they leave
 * lengths alone, because encode_report_batch passes its items through sanitize_report_item on the
 * way into the body. batch_query makes the matching address. log_batch_debug takes such an address
 * and body and hides values by the name of their key, asking is_secret_key for both. No state is
 * kept between calls.
 */
#include "hub/cloud/report_batch.hpp"

#include <array>

#include <fmt/format.h>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "hub/core/text.hpp"
#include "hub/net/form_urlencoded.hpp"

namespace hub {
namespace {

using Json = nlohmann::json;
using ParamList = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view redacted_value = "[redacted]";

// The names are matched exactly, case included. The count is part of the type, so adding a name
// means raising it too.
constexpr std::array<std::string_view, 15> modem_detail_params = {
    "rssi",        "rsrp",       "rsrq",   "sinr",     "signal", "latency", "ping",      "loss",
    "obstruction", "obstructed", "uptime", "downMbps", "upMbps", "sats",    "gpsFixAgeS"};

// Builders take params in their own order, where a name may repeat: the later value wins, and an
// empty one never replaces a value.
ReportParamMap params_map(const ParamList& params) {
  ReportParamMap out;
  for (const auto& [key, value] : params) {
    // try_emplace leaves a value already there untouched and hands back its place, so the next
    // line decides: a=1 then a=2 gives 2, a=1 then an empty a stays 1. A name whose values are all
    // empty is stored empty and goes later, in sanitize_report_item.
    auto [it, inserted] = out.try_emplace(key, value);
    if (!inserted && !value.empty()) it->second = value;
  }
  return out;
}

Json item_json(const ReportItem& item) {
  // Starts as an object rather than the default null, so an item without params is written with
  // {}.
  Json params = Json::object();
  for (const auto& [key, value] : item.params) params[key] = value;
  return Json{{"device", item.device}, {"event", item.event}, {"params", std::move(params)}};
}

}  // namespace

std::string_view batch_kind_text(BatchKind kind) {
  return kind == BatchKind::keyframe ? "keyframe" : "delta";
}

std::string truncate_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  // text[end] is the first byte left out. While it is a continuation byte (10xxxxxx), the cut
  // would fall inside a character, so it moves back: "ab" plus a two-byte character at limit 3
  // looks at byte 3, then at byte 2, a lead byte, and keeps "ab". The early return above
  // guarantees that text[max_bytes] exists.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

SanitizedItem sanitize_report_item(const ReportItem& item) {
  SanitizedItem out;
  out.item.device = truncate_utf8(item.device, report_id_max_bytes);
  out.item.event = truncate_utf8(item.event, report_id_max_bytes);
  for (const auto& [key, value] : item.params) {
    // An over-long key is left out whole, since cutting could make two keys equal. This test comes
    // before the count, so a param refused here neither uses up a place nor adds to `dropped`.
    if (key.empty() || key.size() > param_key_max_bytes || value.empty()) continue;
    // The map runs in name order, so the first batch_max_params usable names stay, whatever order
    // they were built in: of 30 good keys 24 are kept and 6 counted.
    if (out.item.params.size() == batch_max_params) {
      ++out.dropped;
      continue;
    }
    out.item.params.emplace(key, truncate_utf8(value, param_value_max_bytes));
  }
  return out;
}

Json encode_batch_items(const std::vector<ReportItem>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(item_json(sanitize_report_item(item).item));
  return out;
}

Json encode_report_batch(BatchKind kind, std::optional<std::uint64_t> seq, std::string_view boot,
                         const std::vector<ReportItem>& items, std::string_view version) {
  // nlohmann's objects keep their members in byte order of their names, as the cloud expects.
  Json body = {{"agent", {{"av", version}, {"tier", "hub"}}},
               {"boot", boot},
               {"items", encode_batch_items(items)},
               {"kind", batch_kind_text(kind)},
               {"ok", Json::array()},
               {"v", 1}};
  // Added last, but written between "ok" and "v", because the object sorts its names. A seq of 0
  // is still a seq and is sent.
  if (seq) body["seq"] = *seq;
  return body;
}

std::expected<std::string, std::string> batch_query(std::string_view api_base, std::string_view vid,
                                                    std::string_view device_id, std::string_view token,
                                                    const std::optional<std::string>& ack, std::uint64_t anchor_sig) {
  while (!api_base.empty() && api_base.back() == '/') api_base.remove_suffix(1);
  // All trailing slashes of the base are gone by now, so the join has exactly one; a path in the
  // base is kept in front of /api.
  const std::string joined = std::string(api_base) + "/api/agent/batch";
  auto parsed = boost::urls::parse_uri(joined);
  if (!parsed) return std::unexpected(parsed.error().message());
  boost::urls::url url(*parsed);
  std::string query =
      fmt::format("vid={}&device={}&t={}", form_urlencode(vid), form_urlencode(device_id), form_urlencode(token));
  if (ack && !ack->empty()) query += "&ack=" + form_urlencode(*ack);
  query += fmt::format("&anchorsig={}&relay=1&autoupd=1", anchor_sig);
  // The values are already form-encoded, so the query is set as encoded text; encoding it again
  // would turn the %2B of a "+" in the token into %252B.
  url.set_encoded_query(query);
  return std::string(url.buffer());
}

bool is_secret_key(std::string_view key) {
  const std::string lower = ascii_lower(key);
  // The one-letter names must match whole, or nearly every key would count as secret. The words
  // below match anywhere in the name, so "author" is hidden too, for its "auth".
  if (lower == "k" || lower == "t") return true;
  for (std::string_view word : {"token", "secret", "password", "passwd", "psk", "apikey", "api_key", "auth"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string log_batch_debug(std::string_view url_text, const Json& body) {
  // Stays like this when the address cannot be parsed, so that none of its text reaches the log.
  std::string url_part(redacted_value);
  if (auto parsed = boost::urls::parse_uri(url_text)) {
    boost::urls::url url(*parsed);
    std::string query;
    // The query was form-encoded: "+" reads as a space.
    for (const auto& param : url.params(boost::urls::encoding_opts(true, false, false))) {
      if (!query.empty()) query += '&';
      query += form_urlencode(param.key);
      if (param.has_value) {
        query += '=';
        query += form_urlencode(is_secret_key(param.key) ? redacted_value : std::string_view(param.value));
      }
    }
    // The new query is built aside and set after the loop, because changing the URL would
    // invalidate the params being walked. An address without a query is left alone, or it would
    // gain a bare "?".
    if (url.has_query()) url.set_encoded_query(query);
    url_part = std::string(url.buffer());
  }

  // Works on a copy: the caller's body keeps its real values for the post.
  Json copy = body;
  if (copy.is_object()) {
    if (auto items = copy.find("items"); items != copy.end() && items->is_array()) {
      for (auto& item : *items) {
        if (!item.is_object()) continue;
        auto params = item.find("params");
        if (params == item.end() || !params->is_object()) continue;
        for (auto& [key, value] : params->items()) {
          if (is_secret_key(key)) value = redacted_value;
        }
      }
    }
  }
  return fmt::format("batch debug: POST {} {}", url_part, compact_json(copy));
}

std::string compact_json(const Json& value) {
  // Indent -1 gives one line, and UTF-8 text stays unescaped. The replace handler writes U+FFFD
  // for bytes that are not valid UTF-8, where the default handler would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

ReportItem hub_status_item(std::string_view device, std::string_view name, std::string_view version,
                           std::string_view platform, const std::optional<std::string>& update,
                           std::uint64_t anchor_sig) {
  ParamList params = {{"name", std::string(name)}, {"ver", std::string(version)}, {"platform", std::string(platform)}};
  if (update && !update->empty()) params.emplace_back("update", *update);
  params.emplace_back("anchorsig", std::to_string(anchor_sig));
  return ReportItem{std::string(device), "hub.status", params_map(params)};
}

ReportItem gps_heartbeat_item(std::string_view device, const ParamList& params) {
  return ReportItem{std::string(device), "gps.heartbeat", params_map(params)};
}

ReportParamMap filter_modem_params(const ReportParamMap& params) {
  ReportParamMap out;
  for (const auto& [key, value] : params) {
    if (!key.starts_with("wanKb_")) out.emplace(key, value);
  }
  return out;
}

ReportItem modem_measurement_item(std::string_view device, const ReportParamMap& params, std::uint64_t cellular_kb) {
  ReportItem item{std::string(device), "modem.measurement", filter_modem_params(params)};
  // filter_modem_params has removed any wanKb_ name the router's params brought, so this value can
  // come from `cellular_kb` alone.
  if (cellular_kb != 0) item.params["wanKb_cellular"] = std::to_string(cellular_kb);
  return item;
}

ReportItem linktap_measurement_item(std::string_view valve_id, const ParamList& params) {
  return ReportItem{fmt::format("lt_{}", valve_id), "linktap.measurement", params_map(params)};
}

ReportItem strip_measurement_detail(ReportItem item, bool keep_detail) {
  if (keep_detail) return item;
  if (item.event == "modem.measurement") {
    // Goes by event: other readings keep these names, such as "sats" in a GPS fix, and a valve
    // loses just its "signal". Erasing a name that is not there does nothing.
    for (std::string_view name : modem_detail_params) item.params.erase(std::string(name));
  } else if (item.event == "linktap.measurement") {
    item.params.erase("signal");
  }
  return item;
}

}  // namespace hub
