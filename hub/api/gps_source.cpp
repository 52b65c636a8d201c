/*
 * Changes the stored position source at a member's request and answers with the source as the
 * status shows it. The endpoint checks the role and parses the body before taking the
 * configuration lock, loads, changes and saves under it, then keeps a copy of the result. The
 * answer is built from that copy through a view that has no field for the password, so the reply
 * cannot carry it.
 */
#include "hub/api/gps_source.hpp"

// g++ 12 pairs Asio's coroutine frame allocation (aligned_alloc) with the frame's own operator
// delete, which frees it correctly, and warns falsely once both are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <fmt/format.h>

#include "hub/core/hub_config.hpp"
#include "hub/core/hub_context.hpp"
#include "hub/core/json_record.hpp"
#include "hub/core/text.hpp"
#include "hub/position/nmea_feed.hpp"

namespace hub {

std::optional<GpsSourceView> gps_source_view(const GpsConfig& gps) {
  if (gps.host.empty()) return std::nullopt;
  GpsSourceView view;
  view.kind = gps.kind;
  view.host = gps.host;
  // Zero stands for no stored port. The default is worked out here and not saved: port 0 with kind
  // "nmea" shows nmea_default_port, with another kind 443.
  view.port = gps.port != 0 ? gps.port : gps.kind == "nmea" ? nmea_default_port : 443;
  view.protocol = gps.protocol.empty() ? "tcp" : gps.protocol;
  view.username = gps.username;
  view.devId = gps.devId;
  view.enabled = gps.enabled;
  view.hasPassword = !gps.password.empty();
  return view;
}

nlohmann::ordered_json write_gps_source_view(const GpsSourceView& view) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["kind"] = view.kind;
  out["host"] = view.host;
  out["port"] = view.port;
  out["protocol"] = view.protocol;
  out["username"] = view.username;
  out["devId"] = view.devId;
  out["enabled"] = view.enabled;
  out["hasPassword"] = view.hasPassword;
  return out;
}

void apply_gps_request(GpsConfig& stored, const GpsReq& request) {
  stored.kind = std::string(trim_unicode(request.kind));
  stored.host = std::string(trim_unicode(request.host));
  // An absent port clears the stored one, whereas an absent username, password or protocol keeps
  // what is stored.
  stored.port = request.port.value_or(0);
  if (request.username) stored.username = std::string(trim_unicode(*request.username));
  if (request.password && !request.password->empty()) stored.password = *request.password;
  stored.devId = std::string(trim_unicode(request.devId));
  stored.enabled = request.enabled.value_or(true);
  if (request.protocol) stored.protocol = ascii_lower(trim_unicode(*request.protocol));
}

namespace {

// Until the hub's status view is served, the answer carries the part of it this change
// concerns: the `gps` member, written as the status writes it (absent when there is no source).
ApiReply gps_status_reply(const GpsConfig& gps) {
  nlohmann::ordered_json status = nlohmann::ordered_json::object();
  if (const auto view = gps_source_view(gps)) status["gps"] = write_gps_source_view(*view);
  ApiReply reply;
  // Bytes that are not valid UTF-8 are replaced; the strict default would throw after the change
  // was already saved.
  reply.body = status.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return reply;
}

}  // namespace

boost::asio::awaitable<ApiReply> gps_endpoint(HubContext& ctx, const MemberIdentity& member, const std::string& body) {
  if (!role_is_owner_or_coowner(member.role)) {
    co_return api_error_reply(403, "configuring the GPS source needs a co-owner or the owner");
  }
  const auto request = parse_json_body<GpsReq>(body);
  if (!request) co_return api_error_reply(422, fmt::format("invalid JSON body: {}", request.error()));
  GpsConfig stored;
  {
    // Held from load to save, so that another holder of this lock cannot save in between and have
    // its change overwritten by this older copy.
    auto guard = co_await ctx.config_lock.lock();
    HubConfig config = load_hub_config(ctx.state_base);
    apply_gps_request(config.gps, *request);
    if (auto saved = save_hub_config(ctx.state_base, config); !saved) co_return api_error_reply(500, saved.error());
    stored = config.gps;
  }
  ctx.gps_wake.notify_one();
  co_return gps_status_reply(stored);
}

}  // namespace hub
