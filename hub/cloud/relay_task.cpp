#include "hub/cloud/relay_task.hpp"

#include <chrono>
#include <deque>
#include <optional>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "hub/cloud/cloud_context.hpp"
#include "hub/cloud/cloud_http.hpp"
#include "hub/cloud/key_sync.hpp"
#include "hub/cloud/relay_rules.hpp"
#include "hub/cloud/relay_socket.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/runtime.hpp"
#include "hub/core/use_tuple.hpp"
#include "hub/net/lan_addresses.hpp"

namespace hub {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using std::chrono::steady_clock;

namespace {

std::int64_t whole_secs(steady_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

// The message the reader took off the socket, waiting for the session. The reader takes the
// next one only once the session has taken this one, so messages wait in the socket meanwhile.
// Both sides run on the session's strand. A wake-up here is a timer cancelled: a wait that loses
// a race to another event loses nothing, since the message stays in `messages`.
struct Mailbox {
  explicit Mailbox(const asio::any_io_executor& ex) : arrived(ex), taken(ex) {}
  std::deque<RelayRead> messages;
  asio::steady_timer arrived;  // the session's wait for a message
  asio::steady_timer taken;    // the reader's wait for the session
  bool closed = false;
};

asio::awaitable<void> read_into(std::shared_ptr<RelaySocket> socket, std::shared_ptr<Mailbox> box) {
  for (;;) {
    RelayRead read = co_await socket->read();
    if (box->closed) co_return;
    const bool last = read.kind != RelayRead::Kind::text;
    box->messages.push_back(std::move(read));
    box->arrived.cancel();
    if (last) co_return;
    while (!box->messages.empty() && !box->closed) {
      box->taken.expires_at(steady_clock::time_point::max());
      co_await box->taken.async_wait(use_tuple);
    }
    if (box->closed) co_return;
  }
}

// The answers of the calls a session has set going, waiting for the session to write them. The
// calls wait for their answers on the session's strand, as the session does.
struct Answers {
  explicit Answers(const asio::any_io_executor& ex) : ready(ex) {}
  std::deque<std::string> frames;  // "result" frames, in the order the calls ended
  asio::steady_timer ready;        // the session's wait for one
  std::size_t running = 0;         // calls set going and not answered yet
  bool alone_running = false;      // a call that nothing may follow has not been answered yet
  bool closed = false;             // the session has ended: answers are dropped
};

asio::awaitable<void> answer_relay_call(std::shared_ptr<Answers> answers, std::shared_ptr<RelayCallLanes> lanes,
                                        bool first, bool alone, RelayCallHandler handler, RelayCall call,
                                        asio::any_io_executor pool) {
  std::string id = call.id;
  const RelayReply reply =
      co_await serve_relay_call(std::move(lanes), first, std::move(handler), std::move(call), std::move(pool));
  if (answers->closed) co_return;
  --answers->running;
  if (alone) answers->alone_running = false;
  answers->frames.push_back(result_frame(id, reply.status, reply.body));
  answers->ready.cancel();
}

// The refusal of a keys push once the hub has been cleared during the session.
constexpr std::string_view cleared_push_refused =
    "hub: member keys push refused - this hub was cleared and takes no keys until it is registered again";

asio::awaitable<void> take_pushed_keys(CloudContext& ctx, std::uint64_t clears_seen, std::vector<MemberKey> keys) {
  if (ctx.hub_clears.load() != clears_seen) {
    log_line(cleared_push_refused);
    co_return;
  }
  if (keys.size() > max_member_keys) {
    log_line(fmt::format("hub: member keys push refused ({} keys, more than {}) - keeping the keys held", keys.size(),
                         max_member_keys));
    co_return;
  }
  log_line(fmt::format("hub: member keys pushed ({})", keys.size()));
  std::string signature = member_keys_signature(keys);
  {
    auto state = co_await ctx.key_sync.lock();
    if (ctx.hub_clears.load() != clears_seen) {
      log_line(cleared_push_refused);
      co_return;
    }
    store_pushed_keys(*state, signature, ctx.wall_now());
  }
  const bool kept = co_await keep_member_keys(ctx, clears_seen, std::move(keys), std::move(signature),
                                              "hub: could not persist pushed member keys: {}");
  if (!kept) log_line(cleared_push_refused);
}

// The session's state between two waits.
struct SessionClock {
  steady_clock::time_point last_heard;
  steady_clock::time_point next_ping;
  std::uint64_t nonce_setting = 0;
  steady_clock::duration nonce_period{};
  steady_clock::time_point next_nonce;
  std::uint64_t nonce_counter = 0;
  std::optional<std::string> outstanding_nonce;
  bool echo_seen = false;
  steady_clock::time_point last_echo;
};

}  // namespace

asio::awaitable<std::expected<void, std::string>> relay_session(std::shared_ptr<CloudContext> ctx,
                                                                const HubConfig& config, std::uint64_t clears_seen,
                                                                const RelayCallHandler& handler,
                                                                std::shared_ptr<asio::ssl::context> tls,
                                                                asio::any_io_executor pool, RelayCallRules rules,
                                                                std::shared_ptr<RelayCallLanes> lanes) {
  using Result = std::expected<void, std::string>;
  if (!lanes) lanes = std::make_shared<RelayCallLanes>();
  const auto url = relay_ws_url(ctx->api_base, config);
  if (!url) co_return std::unexpected(url.error());
  auto connected = co_await connect_relay_socket(*url, std::move(tls), relay_connect_timeout, max_key_list_bytes);
  if (!connected) co_return std::unexpected(connected.error());
  std::shared_ptr<RelaySocket> socket = std::move(*connected);
  const std::uint64_t generation = ctx->relay_generation.fetch_add(1) + 1;
  log_line("hub: relay connected");

  const auto executor = co_await asio::this_coro::executor;
  auto box = std::make_shared<Mailbox>(executor);
  auto answers = std::make_shared<Answers>(executor);
  // Whatever way the session ends, the socket is dropped without a close frame, the reader stops,
  // and the calls still running are left to end on their own, their answers dropped.
  struct Teardown {
    std::shared_ptr<RelaySocket> socket;
    std::shared_ptr<Mailbox> box;
    std::shared_ptr<Answers> answers;
    ~Teardown() {
      box->closed = true;
      box->arrived.cancel();
      box->taken.cancel();
      answers->closed = true;
      answers->ready.cancel();
      socket->close();
    }
  } teardown{socket, box, answers};

  const auto lan_ips = lan_ipv4_addresses();
  std::optional<std::string> web_version;
  {
    auto installed = co_await ctx->web_version.read();
    if (*installed) web_version = (*installed)->version;
  }
  if (auto wrote =
          co_await socket->write_text(hello_frame(config, lan_ips, web_version), relay_write_timeout, "hello write");
      !wrote) {
    co_return std::unexpected(wrote.error());
  }
  asio::co_spawn(executor, read_into(socket, box), asio::detached);

  SessionClock clock;
  const auto start = steady_clock::now();
  clock.last_heard = start;
  clock.next_ping = start + relay_ping_period;
  clock.nonce_setting = ctx->nonce_ping_secs.load();
  clock.nonce_period = std::chrono::seconds(nonce_ping_period_secs(clock.nonce_setting));
  clock.next_nonce = start + clock.nonce_period;
  clock.last_echo = start;

  // A clear (POST clear, locally or relayed through this very session) ends the session: the hub
  // is no longer registered, so it serves no more calls and takes no more keys over it.
  const auto cleared = [&] {
    if (ctx->hub_clears.load() == clears_seen) return false;
    log_line("hub: this hub was cleared - closing the relay socket");
    return true;
  };
  asio::steady_timer ping_timer(executor);
  asio::steady_timer nonce_timer(executor);
  const auto dropped_at_the_clouds_word = [&] {
    if (ctx->relay_dropped_generation.load() != generation) return false;
    log_line("hub: dropping the relay socket at the cloud's word; reconnecting");
    return true;
  };
  // Set once the session is to end cleanly: it takes no further frame, answers the calls it has
  // set going (each within the call deadline), then ends.
  std::optional<Result> ending;
  const auto ending_noticed = [&] {
    if (!ending && (cleared() || dropped_at_the_clouds_word())) ending = Result{};
  };
  for (;;) {
    ending_noticed();
    while (!answers->frames.empty()) {
      std::string frame = std::move(answers->frames.front());
      answers->frames.pop_front();
      if (auto wrote = co_await socket->write_text(std::move(frame), relay_write_timeout, "result write"); !wrote) {
        co_return std::unexpected(wrote.error());
      }
    }
    if (ending && answers->running == 0) co_return *ending;
    const bool taking = !ending && !answers->alone_running;
    ping_timer.expires_at(clock.next_ping);
    nonce_timer.expires_at(clock.next_nonce);
    box->arrived.expires_at(taking && !box->messages.empty() ? steady_clock::time_point::min()
                                                             : steady_clock::time_point::max());
    answers->ready.expires_at(answers->frames.empty() ? steady_clock::time_point::max()
                                                      : steady_clock::time_point::min());
    auto event = co_await (ctx->relay_kick.async_wait(use_tuple) || box->arrived.async_wait(use_tuple) ||
                           ping_timer.async_wait(use_tuple) || nonce_timer.async_wait(use_tuple) ||
                           answers->ready.async_wait(use_tuple));
    // A clear while the session waited: whatever woke it, nothing after the clear is taken.
    ending_noticed();
    const auto now = steady_clock::now();
    switch (event.index()) {
      case 0:
        if (!ending) {
          log_line("hub: dropping the relay socket at the cloud's word; reconnecting");
          ending = Result{};
        }
        break;

      case 1: {
        if (ending || answers->alone_running || box->messages.empty()) break;
        RelayRead read = std::move(box->messages.front());
        box->messages.pop_front();
        box->taken.cancel();
        if (read.kind == RelayRead::Kind::ended) co_return Result{};
        if (read.kind == RelayRead::Kind::failed) co_return std::unexpected(read.text);
        clock.last_heard = now;
        auto frame = parse_relay_frame(read.text);
        if (!frame) break;
        if (auto* keys = std::get_if<RelayKeys>(&*frame)) {
          co_await take_pushed_keys(*ctx, clears_seen, std::move(keys->keys));
        } else if (auto* pong = std::get_if<RelayPong>(&*frame)) {
          if (pong->nonce && clock.outstanding_nonce && *pong->nonce == *clock.outstanding_nonce) {
            clock.echo_seen = true;
            clock.last_echo = now;
            clock.outstanding_nonce.reset();
          }
        } else if (auto* call = std::get_if<RelayCall>(&*frame)) {
          const bool first = rules.first_lane && rules.first_lane(*call);
          const bool alone = rules.alone && rules.alone(*call);
          ++answers->running;
          if (alone) answers->alone_running = true;
          asio::co_spawn(executor, answer_relay_call(answers, lanes, first, alone, handler, std::move(*call), pool),
                         asio::detached);
        }
        break;
      }

      case 2: {
        clock.next_ping = now + relay_ping_period;
        // A frame waiting for the session (behind a call that runs alone) has been heard.
        if (!box->messages.empty()) clock.last_heard = now;
        if (now - clock.last_heard > relay_silence_limit) {
          co_return std::unexpected(
              fmt::format("relay went silent for {}s - treating the socket as dead and reconnecting",
                          whole_secs(now - clock.last_heard)));
        }
        if (auto wrote = co_await socket->write_text(std::string(relay_ping_text), relay_write_timeout, "ping write");
            !wrote) {
          co_return std::unexpected(wrote.error());
        }
        break;
      }

      case 3: {
        const std::uint64_t setting = ctx->nonce_ping_secs.load();
        if (setting != clock.nonce_setting) {
          log_line(fmt::format("hub: relay nonce heartbeat {}s -> {}s (vessel setting)",
                               nonce_ping_period_secs(clock.nonce_setting), nonce_ping_period_secs(setting)));
          clock.nonce_setting = setting;
          clock.nonce_period = std::chrono::seconds(nonce_ping_period_secs(setting));
        }
        clock.next_nonce = now + clock.nonce_period;
        if (clock.echo_seen && now - clock.last_echo > nonce_echo_periods * clock.nonce_period) {
          co_return std::unexpected(fmt::format(
              "the relay object stopped echoing nonce pings for {}s - treating the socket as dead and reconnecting",
              whole_secs(now - clock.last_echo)));
        }
        std::string nonce = new_relay_nonce(++clock.nonce_counter);
        if (auto wrote = co_await socket->write_text(nonce_ping_frame(nonce), relay_write_timeout, "nonce ping write");
            !wrote) {
          co_return std::unexpected(wrote.error());
        }
        clock.outstanding_nonce = std::move(nonce);
        break;
      }

      case 4:  // an answer, written at the top
        break;
    }
  }
}

asio::awaitable<void> relay_loop(std::shared_ptr<CloudContext> ctx, RelayCallHandler handler, RelayCallRules rules) {
  const auto pool = co_await asio::this_coro::executor;
  auto tls = make_cloud_tls_context();
  if (!tls) {
    log_line(fmt::format("hub: no relay in this run: {}", tls.error()));
    co_return;
  }
  std::uint32_t failures = 0;
  // For the life of the task: a call that outlives its session keeps its place.
  const auto lanes = std::make_shared<RelayCallLanes>();
  for (;;) {
    // Read before the configuration: a clear after it ends the session that configuration starts.
    const std::uint64_t clears = ctx->hub_clears.load();
    const HubConfig config = load_hub_config(ctx->state_base);
    if (config.hub_id.empty() || config.vid.empty() || config.token.empty()) {
      co_await sleep_for(relay_unregistered_retry);
      continue;
    }
    const auto started = steady_clock::now();
    // The websocket is used from the session and its reader only, both on one strand of its own.
    const auto ended = co_await asio::co_spawn(
        own_strand(pool), relay_session(ctx, config, clears, handler, *tls, pool, rules, lanes), asio::use_awaitable);
    const std::int64_t secs = whole_secs(steady_clock::now() - started);
    if (ended) {
      log_line("hub: relay socket closed; reconnecting");
    } else {
      log_line(fmt::format("hub: relay socket failed after {}s: {}", secs, redact_secret(ended.error(), config.token)));
    }
    failures = next_relay_failures(failures, ended.has_value(), secs);
    co_await sleep_for(std::chrono::seconds(relay_backoff_secs(failures)));
  }
}

}  // namespace hub
