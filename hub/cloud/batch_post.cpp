/*
 * Posts one batch of report items to the cloud, sorts the result into delivered, retry or refused,
 * and lets a delivered answer steer the hub. post_report_batch notes the relay generation, builds
 * the address and body, sends them, and passes a 2xx answer through apply_answer_members before
 * returning it. The generation has to be read before the send, since it tells an answer about the
 * present relay socket from one about an earlier socket. count_rejected_reports works afterwards
 * on the returned answer and the same items.
 */
#include "hub/cloud/batch_post.hpp"

#include <limits>
#include <set>

#include <fmt/format.h>

#include "hub/cloud/cloud_context.hpp"
#include "hub/cloud/cloud_http.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/numbers.hpp"
#include "hub/core/text.hpp"
#include "hub/net/peer_json.hpp"
#include "hub/version.hpp"

namespace hub {
namespace {

using Json = nlohmann::json;

// A whole number in the signed 64-bit range.
std::optional<std::int64_t> whole_i64(const Json& value) {
  // Unsigned is tested first because nlohmann counts unsigned values as integers too, and reading
  // one above 2^63 - 1 as signed would wrap. Floats give none, even 2.0.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// Gives null for an answer that is no object as well as for a missing member, so a null answer can
// be passed unchecked. The pointer leads into the answer and must not outlive it.
const Json* member(const Json& answer, const char* name) {
  if (!answer.is_object()) return nullptr;
  const auto it = answer.find(name);
  return it == answer.end() ? nullptr : &*it;
}

std::int64_t now_ms(CloudContext& ctx) {
  return ctx.wall_now();
}

}  // namespace

std::optional<bool> answer_flag(const Json& answer, const char* name) {
  const Json* value = member(answer, name);
  if (value == nullptr) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  if (const auto n = whole_i64(*value)) return *n != 0;
  return std::nullopt;
}

boost::asio::awaitable<void> apply_answer_members(CloudContext& ctx, const Json& answer, std::uint64_t generation) {
  if (const auto on = answer_flag(answer, "autoUpdate")) {
    bool changed = false;
    {
      // The inner block ends the write access before the log line. With nothing stored yet the
      // first flag counts as a change, since an empty optional differs from both true and false.
      auto setting = co_await ctx.cloud_auto_update.write();
      changed = *setting != on;
      *setting = on;
    }
    if (changed) log_line(fmt::format("hub: automatic updates are {} for this vessel", *on ? "ON" : "OFF"));
  }

  if (const Json* heard = member(answer, "heardAgo")) {
    // The exchange stands last, so only a whole number of at least 1 raises the mark, and only the
    // call that raised it logs.
    if (const auto n = whole_i64(*heard); n && *n >= 1 && !ctx.cloud_reads_heard_ago.exchange(true)) {
      log_line("hub: the cloud understands heardAgoS - resent readings now carry their age");
    }
  }

  // A missing flag is an empty optional, which does not equal false, so an answer without relayUp
  // drops nothing.
  if (answer_flag(answer, "relayUp") == false) {
    if (ctx.relay_generation.load() == generation) {
      log_line("hub: the cloud holds no relay socket for us - dropping ours and reconnecting");
      // The mark is stored before the kick, so a session woken by the kick can already read it.
      ctx.relay_dropped_generation.store(generation);
      ctx.relay_kick.notify_all();
    } else {
      log_line("hub: the cloud reported no relay socket, but we have reconnected since asking - ignoring");
    }
  }
}

boost::asio::awaitable<BatchOutcome> post_report_batch(CloudContext& ctx, const CloudHttpClient& http,
                                                       const HubConfig& config, const std::vector<ReportItem>& items,
                                                       BatchKind kind, std::optional<std::uint64_t> seq,
                                                       std::optional<std::string> ack) {
  std::uint64_t anchor_sig = 0;
  if (ctx.cloud_hooks.anchor_signature) anchor_sig = co_await ctx.cloud_hooks.anchor_signature();
  const std::uint64_t generation = ctx.relay_generation.load();

  const auto url = batch_query(ctx.api_base, config.vid, config.hub_id, config.token, ack, anchor_sig);
  if (!url) co_return BatchOutcome::refused(fmt::format("bad worker url: {}", url.error()));

  for (const auto& item : items) {
    // The cleaned copy only yields the count for the log; the encoder is given the items as they
    // came.
    const auto cleaned = sanitize_report_item(item);
    if (cleaned.dropped != 0) {
      log_line(fmt::format("hub: {} {} carried more than {} params - {} dropped", item.device, item.event,
                           batch_max_params, cleaned.dropped));
    }
  }
  const Json body = encode_report_batch(kind, seq, ctx.boot_id, items, hub_version);
  if (config.debug_log_batches) log_line(log_batch_debug(*url, body));

  CloudHttpRequest request;
  request.method = "POST";
  request.url = *url;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = compact_json(body);
  const auto response = co_await http.send(std::move(request));
  // No connection, a passed deadline and an answer over the client's cap all end here as retry.
  if (!response) co_return BatchOutcome::retry(fmt::format("failed to send: {}", response.error()));

  const unsigned status = response->status;
  if (status >= 200 && status <= 299) {
    ctx.last_cloud_contact_ms.store(now_ms(ctx));
    Json answer = parse_peer_json(response->body);
    // Null stands for a body that is not JSON; the member lookups then find nothing and the batch
    // still counts as delivered.
    if (answer.is_discarded()) answer = nullptr;
    co_await apply_answer_members(ctx, answer, generation);
    co_return BatchOutcome::delivered(std::move(answer));
  }
  // Server errors, 408 and 429 may pass with time; what remains, such as 404, is refused.
  if (status >= 500 || status == 408 || status == 429) {
    co_return BatchOutcome::retry(fmt::format("cloud answered HTTP {}", status));
  }
  // The status is outside 200 to 299 here, so cloud_status_ok holds an error and reading it is
  // valid.
  co_return BatchOutcome::refused(cloud_status_ok(static_cast<std::uint16_t>(status), config.hub_id).error());
}

std::optional<std::string> count_rejected_reports(const Json& answer, const std::vector<ReportItem>& items) {
  const Json* failed = member(answer, "failed");
  if (failed == nullptr) return std::nullopt;
  std::optional<std::uint64_t> count;
  if (failed->is_number_unsigned()) {
    count = failed->get<std::uint64_t>();
  } else if (failed->is_number_integer()) {
    if (const auto n = failed->get<std::int64_t>(); n >= 0) count = static_cast<std::uint64_t>(n);
  } else if (failed->is_string()) {
    // Text is trimmed before it is parsed, so " 3 " counts as 3, while "x" leaves the count empty.
    count = parse_integer<std::uint64_t>(trim_unicode(failed->get_ref<const std::string&>()));
  }
  if (!count || *count == 0) return std::nullopt;

  std::vector<std::string> names;
  std::set<std::string> seen;
  // The answer gives a count but not which items failed, so the whole batch is named, each event
  // and device pair once and in the order of the items.
  for (const auto& item : items) {
    std::string name = fmt::format("{}@{}", item.event, item.device);
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  std::string joined;
  for (std::size_t i = 0; i < names.size() && i < rejected_list_max; ++i) {
    if (i != 0) joined += ", ";
    joined += names[i];
  }
  // Counts distinct names, not items: 13 names list 12 and end in ", +1 more".
  if (names.size() > rejected_list_max) joined += fmt::format(", +{} more", names.size() - rejected_list_max);
  return fmt::format("cloud rejected {} of {} report(s) in a delivered batch: {}", *count, items.size(), joined);
}

}  // namespace hub
