#pragma once

// POST /api/hub/gps: the position source settings, and the form in which the status shows them.

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "hub/api/api_reply.hpp"
#include "hub/api/member_keys.hpp"
#include "hub/core/config_records.hpp"
#include "hub/core/request_bodies.hpp"

namespace hub {

struct HubContext;

// The position source as members see it: never the password, only whether there is one.
struct GpsSourceView {
  std::string kind;
  std::string host;
  std::uint16_t port = 0;  // the kind's default when none is stored: 10110 for "nmea", else 443
  std::string protocol;    // "tcp" when none is stored
  std::string username;
  std::string devId;
  bool enabled = false;
  bool hasPassword = false;
};

// None when no host is stored: there is no source to show.
std::optional<GpsSourceView> gps_source_view(const GpsConfig& gps);

// The view as a JSON object, members in the order above.
nlohmann::ordered_json write_gps_source_view(const GpsSourceView& view);

// The stored source changed by a request: names trimmed, the protocol also lower-cased, the
// password only replaced by a non-empty one, the source enabled unless the request says false.
void apply_gps_request(GpsConfig& stored, const GpsReq& request);

// The endpoint: co-owner gate, body, load-change-save under the configuration lock, then the
// position poll is woken.
boost::asio::awaitable<ApiReply> gps_endpoint(HubContext& ctx, const MemberIdentity& member, const std::string& body);

}  // namespace hub
