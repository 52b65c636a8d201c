/*
 * Answers the live position request as a long poll. The route checks the member key, the role and
 * the query, in that order, and only then counts the caller as a listener. It waits for the
 * position revision to differ from the one the caller named and writes the current fix as JSON.
 * The revision is read before the fix is copied under its lock, so a rise between the two makes
 * the caller's next poll return at once instead of being missed. The listener count and the hold
 * time are shared with the position poll through the context.
 */
#include "hub/api/live_position.hpp"

#include <cmath>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/params_view.hpp>
#include <boost/url/parse_query.hpp>

#include "hub/api/api_reply.hpp"
#include "hub/api/member_keys.hpp"
#include "hub/core/json_write.hpp"
#include "hub/core/numbers.hpp"
#include "hub/core/use_tuple.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {
namespace asio = boost::asio;
namespace urls = boost::urls;
using namespace asio::experimental::awaitable_operators;
using Json = nlohmann::json;

namespace {

// Held for the whole request, however it ends: a caller that goes away mid-wait drops the
// request's task, and the count is given back with it. As it ends, the position source stays held
// open a while longer for the caller's next request; that is raised first, so that the poll never
// sees the count at 0 before it.
class ListenerCount {
 public:
  explicit ListenerCount(PositionContext& ctx) : ctx_(ctx) { ctx_.live_listeners.fetch_add(1); }
  // A copy would give back a count it never took.
  ListenerCount(const ListenerCount&) = delete;
  ListenerCount& operator=(const ListenerCount&) = delete;
  ~ListenerCount() {
    const std::int64_t until = ctx_.wall_now() + live_hold_linger_ms;
    std::int64_t held = ctx_.live_hold_until_ms.load();
    // The hold time is only ever raised. A failed exchange reloads `held`, so the loop also ends
    // when another request has already stored an equal or later time.
    while (held < until && !ctx_.live_hold_until_ms.compare_exchange_weak(held, until)) {
    }
    ctx_.live_listeners.fetch_sub(1);
  }

 private:
  PositionContext& ctx_;
};

struct LiveFixShown {
  std::optional<double> acc;
  std::string devId;
  std::int64_t fixAgeS = 0;
  std::optional<double> hdop;
  double lat = 0;
  double lon = 0;
  std::optional<std::uint32_t> sats;
  std::optional<double> sogKn;
};

// The members an armed position has are left out before the first fix; once there is one, each is
// null when unknown.
struct LivePositionShown {
  // The outer optional decides whether the member is written at all, the inner one whether it is a
  // value or null. Before the first fix the outer is empty; with a fix of unknown distance it
  // holds an empty inner one.
  std::optional<std::optional<std::int64_t>> distFromCenterM;
  std::optional<LiveFixShown> fix;  // null before the first fix
  std::optional<std::optional<bool>> inside;
  std::uint64_t seq = 0;
  std::string state;
  // One optional is enough here: with a fix the flag is always known, so it is never null, only
  // left out.
  std::optional<bool> unreliable;
};

using json::shown;
using json::when_present;

// Tables in name order: the reply is a plain value, whose objects keep their members so.
constexpr json::MemberSpec live_fix_members[] = {
    shown<&LiveFixShown::acc>("acc"),   shown<&LiveFixShown::devId>("devId"), shown<&LiveFixShown::fixAgeS>("fixAgeS"),
    shown<&LiveFixShown::hdop>("hdop"), shown<&LiveFixShown::lat>("lat"),     shown<&LiveFixShown::lon>("lon"),
    shown<&LiveFixShown::sats>("sats"), shown<&LiveFixShown::sogKn>("sogKn"),
};

constexpr json::MemberSpec live_position_members[] = {
    when_present<&LivePositionShown::distFromCenterM>("distFromCenterM"),
    shown<&LivePositionShown::fix>("fix"),
    when_present<&LivePositionShown::inside>("inside"),
    shown<&LivePositionShown::seq>("seq"),
    shown<&LivePositionShown::state>("state"),
    when_present<&LivePositionShown::unreliable>("unreliable"),
};

constexpr json::RecordSpec live_fix_spec{"LiveFixShown", live_fix_members, 0};
constexpr json::RecordSpec live_position_spec{"LivePositionShown", live_position_members, 0};

const json::RecordSpec& record_spec(std::type_identity<LiveFixShown>) {
  return live_fix_spec;
}
const json::RecordSpec& record_spec(std::type_identity<LivePositionShown>) {
  return live_position_spec;
}

}  // namespace

std::optional<std::uint64_t> parse_poll_number(std::string_view text) {
  // The minus sign is refused before the number is parsed, so no negative text can come back as a
  // large unsigned value.
  if (text.empty() || text.front() == '-') return std::nullopt;
  return parse_integer<std::uint64_t>(text);
}

std::optional<LongPollQuery> read_long_poll_query(std::string_view query) {
  LongPollQuery out;
  // An empty query is valid and asks for nothing. With no `since` the caller is answered at once.
  if (query.empty()) return out;
  // The check comes first because building a `params_view` from malformed text throws. This way
  // the route can answer 400.
  if (!urls::parse_query(query)) return std::nullopt;
  urls::encoding_opts opts;
  opts.space_as_plus = false;  // "+5" is five, as written
  for (const auto& param : urls::params_view(query, opts)) {
    // A name without "=" and a value that is no number both count as none, and the assignment
    // still happens: "since=1&since=x" ends with no `since`.
    const auto value = param.has_value ? parse_poll_number(param.value) : std::nullopt;
    if (param.key == "since") out.since = value;
    if (param.key == "wait") out.wait = value;
  }
  return out;
}

std::chrono::seconds long_poll_wait(std::optional<std::uint64_t> wait, std::uint64_t default_secs,
                                    std::uint64_t cap_secs) {
  // The cap also applies to the default. It is taken while the number is still unsigned, so a huge
  // `wait` cannot overflow the signed seconds: 600 with a cap of 25 gives 25.
  return std::chrono::seconds(std::min(wait.value_or(default_secs), cap_secs));
}

asio::awaitable<std::uint64_t> wait_for_revision(WatchSignal& signal, std::optional<std::uint64_t> since,
                                                 std::chrono::steady_clock::duration wait,
                                                 std::function<void()> before_wait, Notify* caller_gone) {
  auto subscriber = signal.subscribe();
  const std::uint64_t current = signal.revision();
  // Any difference answers at once, also a `since` ahead of the revision, as a caller may hold
  // after the hub restarted and counts from 0 again.
  if (wait <= std::chrono::steady_clock::duration::zero() || !since || *since != current) co_return current;
  if (before_wait) before_wait();
  asio::steady_timer timer(co_await asio::this_coro::executor, wait);
  if (caller_gone != nullptr) {
    // The first of the waits to finish cancels the others. How it ended is not reported: the
    // caller gets the revision either way, unchanged after a timeout.
    co_await (subscriber.changed() || timer.async_wait(use_tuple) || caller_gone->wait());
  } else {
    co_await (subscriber.changed() || timer.async_wait(use_tuple));
  }
  co_return signal.revision();
}

Json live_position_json(std::uint64_t seq, const std::optional<LiveFix>& live, std::int64_t now_ms) {
  LivePositionShown out;
  out.seq = seq;
  if (!live) {
    out.state = "unarmed";
    return Json(to_ordered_json(out));
  }
  const auto& f = live->fix;
  LiveFixShown& fix = out.fix.emplace();
  fix.acc = f.acc;
  fix.devId = live->device_id;
  const std::int64_t age_ms = now_ms - live->at_ms;
  // Whole seconds, rounded down: 1999 ms gives 1. A fix time ahead of the clock gives 0 rather
  // than a negative age.
  fix.fixAgeS = age_ms >= 1 ? age_ms / 1000 : 0;
  fix.hdop = f.hdop;
  fix.lat = f.lat;
  fix.lon = f.lon;
  fix.sats = f.sats;
  fix.sogKn = f.sogKn;
  // The empty inner value makes the member appear as null; the next line fills it when the
  // distance is known.
  out.distFromCenterM.emplace();
  // Halves round away from zero, so 12.5 becomes 13 and -2.5 becomes -3. The cast limits a value
  // beyond 64 bits, where a plain conversion would be undefined.
  if (live->distance) *out.distFromCenterM = saturating_cast<std::int64_t>(std::round(*live->distance));
  out.inside.emplace();
  // Only a known answer becomes true or false; unknown stays null.
  if (live->inside != Inside::unknown) *out.inside = live->inside == Inside::inside;
  out.state = live->mode;
  out.unreliable = live->unreliable;
  return Json(to_ordered_json(out));
}

asio::awaitable<HttpResponse> route_gps_live(HubContext& ctx, const HttpHeaders& headers, std::string_view query,
                                             Notify* caller_gone) {
  const auto member = co_await authenticate_member_key(ctx, headers);
  if (!member) co_return api_reply_response(api_error_reply(401, "a member key is required"));
  if (!role_is_member(member->role)) {
    co_return api_reply_response(api_error_reply(403, "the live position needs a member of this vessel"));
  }
  const auto asked = read_long_poll_query(query);
  if (!asked) co_return api_reply_response(api_error_reply(400, "the query string could not be read"));

  // Built after the last refusal, so a refused request neither speeds up the poll nor prolongs the
  // hold. It lives until the coroutine ends, past the wait.
  ListenerCount listening(ctx);
  const auto wait = long_poll_wait(asked->wait, gps_live_default_wait_secs, gps_live_max_wait_secs);
  // The poll goes to its fast pace at once rather than after its current pause.
  const auto seq = co_await wait_for_revision(
      ctx.position_changed, asked->since, wait, [&ctx] { ctx.gps_wake.notify_one(); }, caller_gone);
  std::optional<LiveFix> live;
  {
    // The fix is copied and the lock released at the end of this block, so the JSON is written
    // without holding up others who need the state.
    auto state = co_await ctx.live.lock();
    live = state->position.live_fix;
  }
  // A clock before 1970 counts as 0.
  const std::int64_t now_ms = std::max<std::int64_t>(ctx.wall_now(), 0);
  ApiReply reply;
  // The replace handler puts U+FFFD in place of invalid UTF-8, for instance in a device id, where
  // the default handler would throw.
  reply.body = live_position_json(seq, live, now_ms).dump(-1, ' ', false, Json::error_handler_t::replace);
  co_return api_reply_response(std::move(reply));
}

}  // namespace hub
