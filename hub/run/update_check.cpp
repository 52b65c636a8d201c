/*
 * Looks for a newer hub release, remembers it in the hub context and installs it when no gathered
 * fact speaks against it. The loop makes one client and one set of check settings, then repeats a
 * pass: fetch the latest release, read back the stored version, gather the facts, and either log
 * why it holds back or install and restart. The decision is a plain function of the facts, kept
 * apart from the locks and file reads that collect them. If web refresh is on, each pass ends with
 * it, and its result decides whether the loop goes on.
 */
#include "hub/run/update_check.hpp"

#include <time.h>

#include <utility>

#include <fmt/format.h>

#include "common/alarm_events.hpp"
#include "hub/built_in_addresses.hpp"
#include "hub/cloud/cloud_http.hpp"
#include "hub/cloud/release_fetch.hpp"
#include "hub/cloud/release_install_state.hpp"
#include "hub/cloud/release_process.hpp"
#include "hub/cloud/report_alarms.hpp"
#include "hub/cloud/update_versions.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/process_start.hpp"
#include "hub/state/hub_context.hpp"
#include "hub/version.hpp"

namespace hub {
namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view tag_marker = "/tag/";
constexpr std::string_view hub_tag_prefix = "daemon-v";

// The automatic install: the built-in release over the running binary, one install at a time,
// never a version this hub rolled back (whatever the release location serves as newest).
asio::awaitable<InstallOutcome> automatic_install(const CloudHttpClient& client, fs::path state_base) {
  const auto binary = running_binary_path();
  if (!binary) {
    co_return InstallOutcome{InstallOutcome::Kind::failed, "could not locate the running binary: " + binary.error()};
  }
  const ReleaseSource source = built_in_release_source();
  auto outcome = co_await install_release_once(release_install_state(), client, source, *binary, hub_version,
                                               std::move(state_base));
  co_return outcome;
}

// Takes both arguments by value because the references handed on point into this coroutine's
// frame, which lasts until the awaited restart step is done.
asio::awaitable<void> restart_after_install(fs::path state_base, std::string installed) {
  co_await restart_into_installed(state_base, installed, auto_restart_delay);
}

}  // namespace

std::optional<std::string> release_tag_version(std::string_view location) {
  const auto at = location.rfind(tag_marker);
  if (at == std::string_view::npos) return std::nullopt;
  const auto tag = location.substr(at + tag_marker.size());
  if (!tag.starts_with(hub_tag_prefix)) return std::nullopt;
  const auto version = tag.substr(hub_tag_prefix.size());
  if (!parse_version(version)) return std::nullopt;
  return std::string(version);
}

// The start hour is inside the window and the end hour is outside. With start 22 and end 5 the
// window crosses midnight: 23 passes the first test and 3 the second, while 5 and 12 fail both.
// Equal bounds mean an empty window, not a whole day.
bool in_quiet_window(unsigned hour, unsigned start, unsigned end) {
  if (hour >= 24 || start >= 24 || end >= 24 || start == end) return false;
  if (start < end) return start <= hour && hour < end;
  return hour >= start || hour < end;
}

// The first reason that holds is returned, so the order decides which sentence gets logged. Both
// optionals are tested for a value before the lines that dereference them, an order to keep when
// adding a reason.
std::optional<std::string_view> auto_update_block_reason(const AutoUpdateFacts& facts) {
  if (!facts.auto_update) return "the vessel's automatic-update setting has not reached this hub yet";
  if (!*facts.auto_update) return "automatic updates are off for this vessel";
  if (facts.skip_listed) return "this version was rolled back here before";
  if (facts.alarm_recent) return "an alarm is active";
  if (facts.close_unconfirmed) return "a valve close is still unconfirmed";
  if (facts.watering) return "a watering cycle is running";
  if (facts.watch_armed) return "an anchor watch or security zone is armed";
  if (!facts.local_hour) return "the hub does not know its local time";
  if (!in_quiet_window(*facts.local_hour, quiet_window_start_hour, quiet_window_end_hour)) {
    return "outside the quiet window";
  }
  return std::nullopt;
}

// The remainder test corrects division that rounds toward zero: -1 ms becomes second -1 and not 0,
// while -1000 ms has no remainder and stays at -1. An hour that cannot be told comes back empty,
// which blocks an automatic install.
std::optional<unsigned> local_hour_of(std::int64_t unix_ms) {
  // Whole seconds, rounded down also before 1970.
  const std::int64_t secs = unix_ms / 1000 - (unix_ms % 1000 < 0 ? 1 : 0);
  const auto t = static_cast<time_t>(secs);
  // localtime_r reads TZ only once by itself: a changed zone counts from the next conversion.
  ::tzset();
  struct tm local {};
  if (::localtime_r(&t, &local) == nullptr) return std::nullopt;
  if (local.tm_hour < 0 || local.tm_hour > 23) return std::nullopt;
  return static_cast<unsigned>(local.tm_hour);
}

asio::awaitable<void> check_latest_release(const CloudHttpClient& client, HubContext& ctx, std::string running_version,
                                           std::string latest_url) {
  const auto answer = co_await fetch_release_file(client, std::move(latest_url), release_page_cap);
  // No answer, or no usable tag: silent, and the stored value stays.
  if (!answer) co_return;
  // The version comes from the address the fetch ended at, not from the content of the page.
  const auto tagged = release_tag_version(answer->final_url);
  if (!tagged) co_return;

  // An empty candidate is a result too: it clears a stored version that is no longer on offer.
  auto candidate = newer_version(*tagged, running_version);
  if (candidate && text_has_line(read_update_skip(ctx.state_base), *candidate)) {
    log_line(fmt::format("hub: {} is available but was rolled back here before - not offering it", *candidate));
    candidate.reset();
  }

  // The write guard is held from the comparison to the assignment, so no other task changes the
  // value in between. An unchanged value returns early, which keeps repeated passes from logging
  // the same news.
  auto stored = co_await ctx.update_available.write();
  if (*stored == candidate) co_return;
  if (candidate) {
    log_line(fmt::format("hub: update available - running {}, {} released", running_version, *candidate));
  } else {
    log_line(fmt::format("hub: now up to date at {}", running_version));
  }
  *stored = std::move(candidate);
}

// The setting and the live readings are each locked in a scope of their own, so neither guard is
// held while the next lock is awaited.
asio::awaitable<AutoUpdateFacts> gather_auto_update_facts(HubContext& ctx, std::string available,
                                                          const LocalHour& local_hour) {
  AutoUpdateFacts facts;
  {
    auto setting = co_await ctx.cloud_auto_update.read();
    facts.auto_update = *setting;
  }
  // One clock reading serves both the age of the alarms and the local hour, so they describe the
  // same moment.
  const std::int64_t now = ctx.wall_now();
  {
    auto live = co_await ctx.live.lock();
    // An alarm goes on blocking for alarm_hold_ms after it was heard, the limit included. Readings
    // without a positive time are passed over.
    for (const auto& [device, reading] : live->latest_sensor_readings) {
      if (common::is_alarm_event(reading.event) && reading.heard_at_ms > 0 &&
          now - reading.heard_at_ms <= alarm_hold_ms) {
        facts.alarm_recent = true;
        break;
      }
    }
    if (const auto& watch = live->position.watch_settings) facts.watch_armed = watch->anchor_armed || watch->zone_armed;
  }
  // Read ahead of the two locks below, so they are not held during file access.
  const std::string skip_text = read_update_skip(ctx.state_base);
  {
    // Both held together, taken in this order and released in the opposite one.
    auto closes = co_await ctx.close_records.lock();
    auto valves = co_await ctx.valve_state.lock();
    facts.close_unconfirmed = !closes->empty();
    if (*valves) {
      for (const auto& [id, valve] : (*valves)->valves) {
        if (valve.run.phase != RunPhase::none) {
          facts.watering = true;
          break;
        }
      }
    }
    facts.local_hour = local_hour(now);
    facts.skip_listed = text_has_line(skip_text, available);
  }
  co_return facts;
}

UpdateCheck built_in_update_check(const fs::path& state_base) {
  UpdateCheck check;
  check.latest_url = std::string(release_latest_url);
  check.running_version = std::string(hub_version);
  // The path is captured by value, so the check does not depend on the caller's object. Each call
  // copies it again into the coroutine it starts; the client is passed by reference and must
  // outlive the install.
  check.install = [state_base](const CloudHttpClient& client) { return automatic_install(client, state_base); };
  check.restart_into = [state_base](std::string installed) {
    return restart_after_install(state_base, std::move(installed));
  };
  check.web = built_in_web_channel();
  return check;
}

// Returns whether the loop should go on. Failed or blocked installs do not end it; only the web
// refresh can answer false.
asio::awaitable<bool> update_check_pass(HubContext& ctx, const CloudHttpClient& client, const UpdateCheck& check,
                                        bool web_refresh) {
  co_await check_latest_release(client, ctx, check.running_version, check.latest_url);
  // Copied out so that the read guard is gone before a possibly long install. If the check above
  // got no answer, a version stored by an earlier pass is still considered here.
  std::optional<std::string> available;
  {
    auto stored = co_await ctx.update_available.read();
    available = *stored;
  }

  if (available) {
    const AutoUpdateFacts facts = co_await gather_auto_update_facts(ctx, *available, check.local_hour);
    if (const auto reason = auto_update_block_reason(facts)) {
      log_line(fmt::format("hub: not installing {} - {}", *available, *reason));
    } else {
      log_line(fmt::format("hub: installing {} automatically (quiet window, nothing armed or running)", *available));
      const InstallOutcome outcome = co_await check.install(client);
      switch (outcome.kind) {
        case InstallOutcome::Kind::failed:
          log_line(fmt::format("hub: automatic update failed: {}", outcome.text));
          break;
        case InstallOutcome::Kind::not_newer:
          log_line("hub: automatic update found nothing to install after all");
          break;
        case InstallOutcome::Kind::installed:
          co_await check.restart_into(outcome.text);
          log_line(fmt::format("hub: installed {} automatically; restarting into it", outcome.text));
          break;
      }
    }
  }

  if (!web_refresh) co_return true;
  const bool refreshed = co_await refresh_web_bundle(ctx, check.web);
  co_return refreshed;
}

// Holding the shared pointer by value keeps the context alive for as long as this coroutine's
// frame exists.
asio::awaitable<void> update_check_loop(std::shared_ptr<HubContext> ctx) {
  // The task starts with the run, before the local API can change the setting: this is the flag
  // as hub.json had it at start.
  const bool web_refresh = !ctx->web_ui_disabled.load();
  auto client = make_cloud_http_client(release_check_timeout, release_binary_cap);
  // Without a client no pass can run, so the task ends and checks do not resume in this run.
  if (!client) co_return;
  const UpdateCheck check = built_in_update_check(ctx->state_base);
  for (;;) {
    const bool go_on = co_await update_check_pass(*ctx, *client, check, web_refresh);
    if (!go_on) co_return;
    co_await sleep_for(update_check_interval);
  }
}

}  // namespace hub
