#pragma once

// The sensor wiring endpoints: GET /api/hub/sensors (the job statuses, newest first) and POST
// /api/hub/sensors (wire, cancel or forget a Shelly sensor; a co-owner or the owner).

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "hub/api/api_reply.hpp"
#include "hub/api/member_keys.hpp"
#include "hub/core/config_records.hpp"
#include "hub/core/request_bodies.hpp"

namespace hub {

struct HubContext;

struct SensorReqError {
  std::uint16_t status = 422;
  std::string text;
};

// The stored job a "wire" request makes, given the hub's LAN addresses and the time: usable
// hooks only, "__HUB__" filled with the first address (or its URLs dropped when there is none),
// hosts trimmed without empty ones and "0.0.0.0", else "{id}.local". Every host must be a host
// name or IPv4 address with an optional ":port", and an id standing in "{id}.local" a DNS label.
std::expected<SensorJob, SensorReqError> sensor_job_of_request(const SensorReq& request, const std::string& id,
                                                               std::span<const std::string> lan_addresses,
                                                               std::int64_t now_ms);

// Whether the text is one DNS label: 1 to 63 ASCII letters, digits and "-", not starting or
// ending with "-".
bool is_dns_label(std::string_view text);

boost::asio::awaitable<ApiReply> sensors_get_endpoint(HubContext& ctx, const MemberIdentity& member,
                                                      const std::string& body);
boost::asio::awaitable<ApiReply> sensors_post_endpoint(HubContext& ctx, const MemberIdentity& member,
                                                       const std::string& body);

}  // namespace hub
