#pragma once

// The hub's one way of delivering report items: one post of a batch to the cloud, sorted into
// delivered, worth retrying or refused, with the answer's members that concern the hub as a whole
// (automatic updates, heardAgo, the relay socket) applied on the way.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "hub/cloud/report_batch.hpp"
#include "hub/cloud/report_item.hpp"

namespace hub {

struct CloudContext;
struct HubConfig;
class CloudHttpClient;

inline constexpr std::size_t rejected_list_max = 12;

struct BatchOutcome {
  enum class Kind { delivered, retry, refused };
  Kind kind = Kind::refused;
  nlohmann::json answer;  // delivered: the answer, null when it was not JSON
  std::string error;      // retry and refused: one sentence

  static BatchOutcome delivered(nlohmann::json answer) { return {Kind::delivered, std::move(answer), {}}; }
  static BatchOutcome retry(std::string error) { return {Kind::retry, nullptr, std::move(error)}; }
  static BatchOutcome refused(std::string error) { return {Kind::refused, nullptr, std::move(error)}; }
};

// Posts one batch with the caller's client and configuration; the items are only read.
boost::asio::awaitable<BatchOutcome> post_report_batch(CloudContext& ctx, const CloudHttpClient& http,
                                                       const HubConfig& config, const std::vector<ReportItem>& items,
                                                       BatchKind kind, std::optional<std::uint64_t> seq,
                                                       std::optional<std::string> ack);

// "cloud rejected {} of {} report(s) in a delivered batch: {}" when the answer's "failed" counts
// rejected items; else none.
std::optional<std::string> count_rejected_reports(const nlohmann::json& answer, const std::vector<ReportItem>& items);

// The answer's "autoUpdate" and "relayUp" as flags: a boolean, or a whole number in the signed
// 64-bit range (0 is false). Anything else gives none.
std::optional<bool> answer_flag(const nlohmann::json& answer, const char* name);

// Applies autoUpdate, heardAgo and relayUp of a delivered answer; `generation` is the relay
// generation read before the post.
boost::asio::awaitable<void> apply_answer_members(CloudContext& ctx, const nlohmann::json& answer,
                                                  std::uint64_t generation);

}  // namespace hub
