#include "hub/valves/linktap_discovery.hpp"

#include <malloc.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "hub/core/hub_log.hpp"
#include "hub/core/text.hpp"
#include "hub/core/use_tuple.hpp"
#include "hub/net/lan_addresses.hpp"
#include "hub/valves/linktap_client.hpp"
#include "hub/valves/valves_context.hpp"

namespace hub {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using Json = nlohmann::json;

namespace {

// The trimmed "gw_id" text of a reply, or none when it is missing, not a text or blank.
std::optional<std::string> reply_gateway_id(const Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto it = reply.find("gw_id");
  if (it == reply.end() || !it->is_string()) return std::nullopt;
  const auto id = trim_unicode(it->get_ref<const std::string&>());
  if (id.empty()) return std::nullopt;
  return std::string(id);
}

// cmd 16 without a gateway id: any gateway answers it with its own id.
Json bare_info_command() {
  return Json{{"cmd", 16u}};
}

using ProbeChannel =
    asio::experimental::concurrent_channel<void(boost::system::error_code, std::optional<GatewayInfo>)>;

// Probes the hosts of one batch at once and logs each gateway as its probe ends; returns when
// every probe of the batch has ended.
asio::awaitable<void> probe_batch(std::uint32_t from, std::uint32_t to, std::vector<GatewayInfo>& answers) {
  auto ex = co_await asio::this_coro::executor;
  const unsigned count = to - from + 1;
  // Shared with the probes, so that one ending after this wait was given up finds it still there.
  auto done = std::make_shared<ProbeChannel>(ex, count);
  for (std::uint32_t n = from; n <= to; ++n) {
    asio::co_spawn(ex, probe_gateway_host(ipv4_text(n)),
                   [done](std::exception_ptr failed, std::optional<GatewayInfo> info) {
                     // A probe that failed by a bug counts as no answer; the scan goes on.
                     done->try_send(boost::system::error_code{}, failed ? std::nullopt : std::move(info));
                   });
  }
  for (unsigned i = 0; i < count; ++i) {
    auto [ec, info] = co_await done->async_receive(use_tuple);
    if (ec || !info) continue;
    log_line(fmt::format("linktap discovery: found gateway {} at {} with {} valve(s)", info->gw_id, info->host,
                         info->dev_ids.size()));
    answers.push_back(std::move(*info));
  }
}

// Stores the single answer unless a host was configured meanwhile.
asio::awaitable<std::optional<HubConfig>> adopt_gateway(ValvesContext& ctx, const GatewayInfo& info) {
  std::optional<HubConfig> kept;
  std::string line;
  {
    auto guard = co_await ctx.config_lock.lock();
    HubConfig config = load_hub_config(ctx.state_base);
    if (!config.linktap.host.empty()) {
      line = "linktap discovery: a host was configured while scanning - keeping it";
      kept = std::move(config);
    } else {
      config.linktap.host = info.host;
      config.linktap.gwId = info.gw_id;
      config.linktap.devIds = info.dev_ids;
      if (const auto saved = save_hub_config(ctx.state_base, config); saved) {
        line = fmt::format("linktap discovery: adopted gateway {} at {} ({} valve(s)) - saved", info.gw_id, info.host,
                           info.dev_ids.size());
        kept = std::move(config);
      } else {
        line = fmt::format("linktap discovery: found {} but could not save it: {}", info.host, saved.error());
      }
    }
  }
  // Logged after the unlock: no log write under a lock.
  log_line(line);
  co_return kept;
}

}  // namespace

std::optional<GatewayInfo> parse_gateway_info(std::string_view host, const Json& reply) {
  auto gw_id = reply_gateway_id(reply);
  if (!gw_id) return std::nullopt;
  const auto end_dev = reply.find("end_dev");
  if (end_dev == reply.end() || !end_dev->is_array()) return std::nullopt;
  GatewayInfo info{std::string(host), std::move(*gw_id), {}};
  for (const auto& element : *end_dev) {
    if (!element.is_string()) continue;
    auto id = normalize_dev_id(element.get_ref<const std::string&>());
    if (!id.empty()) info.dev_ids.push_back(std::move(id));
  }
  if (info.dev_ids.empty()) return std::nullopt;
  return info;
}

asio::awaitable<std::optional<GatewayInfo>> probe_linktap_host(std::string address) {
  // The bare ask carries no gateway id.
  const GatewayAddress bare{address, std::string()};
  const auto first = co_await linktap_gateway_post(bare, bare_info_command());
  const auto gw_id = reply_gateway_id(first.json);
  if (!gw_id) co_return std::nullopt;
  const GatewayAddress gateway{address, *gw_id};
  const auto second = co_await linktap_gateway_post(gateway, gateway_info_command(gateway));
  if (!second.ok) co_return std::nullopt;
  co_return parse_gateway_info(address, second.json);
}

asio::awaitable<std::optional<GatewayInfo>> probe_gateway_host(std::string address, std::chrono::milliseconds limit) {
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  // The first to finish cancels the other: a passed deadline closes the probe's connection.
  auto first = co_await (probe_linktap_host(std::move(address)) || timer.async_wait(use_tuple));
  if (first.index() == 1) co_return std::nullopt;
  co_return std::get<0>(std::move(first));
}

asio::awaitable<std::optional<HubConfig>> discover_linktap_gateway(ValvesContext& ctx,
                                                                   std::vector<std::string> addresses) {
  co_return co_await search_ranges(ctx, lan_ranges24(addresses));
}

asio::awaitable<std::optional<HubConfig>> discover_linktap_gateway(ValvesContext& ctx) {
  const auto attached = attached_private_ipv4();
  co_return co_await search_ranges(ctx, lan_search_ranges(attached));
}

asio::awaitable<std::optional<HubConfig>> search_ranges(ValvesContext& ctx, std::vector<Ipv4Range> ranges) {
  if (ranges.empty()) {
    log_line("linktap discovery: no usable LAN address; skipping scan");
    co_return std::nullopt;
  }
  std::vector<GatewayInfo> answers;
  for (const auto& range : ranges) {
    log_line(
        fmt::format("linktap discovery: scanning {} for a gateway (read-only cmd 16); a gateway outside this /{} - or "
                    "across a router - needs its address set manually",
                    range.cidr, range.prefix_bits));
    for (std::uint32_t from = range.first; from <= range.last; from += discovery_batch_size) {
      // A wide search takes a while: a host given meanwhile (the page found the gateway) ends it.
      if (HubConfig config = load_hub_config(ctx.state_base); !config.linktap.host.empty()) {
        log_line("linktap discovery: a host was configured while scanning - keeping it");
        co_return config;
      }
      const std::uint32_t to = std::min<std::uint32_t>(from + discovery_batch_size - 1, range.last);
      co_await probe_batch(from, to, answers);
    }
  }
  // The probes' memory lies freed in the heaps of whichever threads ran them, where it would stay
  // with the idle hub, a different amount after each start: it goes back to the system now.
  ::malloc_trim(0);
  if (answers.empty()) {
    log_line("linktap discovery: no gateway answered on any attached LAN");
    co_return std::nullopt;
  }
  if (answers.size() > 1) {
    log_line(
        fmt::format("linktap discovery: {} gateways answered on this LAN - not guessing which is this boat's; set the "
                    "gateway address in the app",
                    answers.size()));
    co_return std::nullopt;
  }
  co_return co_await adopt_gateway(ctx, answers.front());
}

asio::awaitable<std::optional<HubConfig>> adopt_configured_gateway(ValvesContext& ctx) {
  const std::string host = load_hub_config(ctx.state_base).linktap.host;
  if (host.empty()) co_return std::nullopt;
  const auto info = co_await probe_gateway_host(host);
  if (!info) {
    const auto line = fmt::format("linktap: {} did not answer with a gateway id and valves - asking again", host);
    ctx.log_repeats.note(line, 1, [line](std::size_t) { return line; });
    co_return std::nullopt;
  }
  std::optional<HubConfig> kept;
  std::string line;
  {
    auto guard = co_await ctx.config_lock.lock();
    HubConfig config = load_hub_config(ctx.state_base);
    auto& linktap = config.linktap;
    if (linktap.host != host || (!linktap.gwId.empty() && !linktap.devIds.empty())) co_return std::nullopt;
    if (linktap.gwId.empty()) linktap.gwId = info->gw_id;
    if (linktap.devIds.empty()) linktap.devIds = info->dev_ids;
    if (const auto saved = save_hub_config(ctx.state_base, config); saved) {
      line =
          fmt::format("linktap: {} is gateway {} with {} valve(s) - saved", host, linktap.gwId, linktap.devIds.size());
      kept = std::move(config);
    } else {
      line = fmt::format("linktap: {} is gateway {} but it could not be saved: {}", host, info->gw_id, saved.error());
    }
  }
  log_line(line);
  co_return kept;
}

}  // namespace hub
