/*
 * Searches for NMEA feeds over TCP by connecting to many host and port pairs, reading each for a
 * short while and summing up what arrived. probe_tcp_half runs a quick pass, reads the neighbour
 * table, then retries the slow live targets with longer limits. Within a pass, probe_tcp_targets
 * makes one coroutine per target, and the ProbePermits they share decide how many work at a time.
 * Both deadlines count from the same start, so time used by the first pass comes off the second.
 */
#include "hub/position/nmea_tcp_probe.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/utf8_text.hpp"
#include "hub/core/task_gather.hpp"
#include "hub/core/tcp_connect.hpp"
#include "hub/core/use_tuple.hpp"
#include "hub/net/lan_addresses.hpp"

namespace hub {
namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

namespace {

// Every probe ends by the pass deadline on its own; this is only the time its last step (summing up
// what it read) may take after that, so that a feed read up to the deadline still counts.
constexpr std::chrono::milliseconds finish_grace{250};

// The complete lines of what a probe read: a line still on its way is no broken line.
std::string complete_lines(std::string_view bytes) {
  std::string text = common::decode_utf8_lossy(bytes);
  // Either break character ends a line: "$A\r\n$B" is cut to "$A\r\n", and text without a break
  // becomes empty.
  const auto end = text.find_last_of("\r\n");
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

// One /24 with four ports gives 1012 targets. At 128 a time that is 8 rounds, and 8 connects of
// 400 ms take 3.2 s of the 4 s even if all of them time out.
ProbePass first_probe_pass(Clock::time_point start) {
  return {start + std::chrono::seconds(4), std::chrono::milliseconds(400), std::chrono::milliseconds(2'500), 128};
}

ProbePass second_probe_pass(Clock::time_point start) {
  return {start + std::chrono::milliseconds(11'500), std::chrono::milliseconds(1'500), std::chrono::milliseconds(2'500),
          16};
}

// The old permit moves into a local, which gives its slot back as it ends. Without the self check,
// assigning a permit to itself would give up its own slot.
ProbePermits::Permit& ProbePermits::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    Permit released(std::move(*this));
    channel_ = std::move(other.channel_);
  }
  return *this;
}

ProbePermits::Permit::~Permit() {
  // Each holder put one message in; taking one out lets the next waiting probe's message in.
  if (channel_) channel_->try_receive([](boost::system::error_code) {});
}

// The channel's capacity is the number of permits. With capacity 0 a send would wait for a
// receiver, and only an ending permit receives, so no probe could start; hence at least 1.
ProbePermits::ProbePermits(const asio::any_io_executor& executor, std::size_t count)
    : channel_(std::make_shared<Channel>(executor, std::max<std::size_t>(count, 1))) {}

asio::awaitable<ProbePermits::Permit> ProbePermits::acquire(Clock::time_point deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  // A message put in takes a slot, and a full channel makes the send wait. Whichever of send and
  // timer finishes first cancels the other.
  auto got = co_await (channel_->async_send(boost::system::error_code{}, use_tuple) || timer.async_wait(use_tuple));
  if (got.index() == 1 || std::get<0>(std::get<0>(got))) co_return Permit{};
  co_return Permit(channel_);
}

std::vector<ProbeTarget> nmea_tcp_targets(std::span<const std::string> addresses,
                                          std::span<const std::uint16_t> ports) {
  std::vector<ProbeTarget> targets;
  for (const auto& host : lan_sweep_hosts(addresses)) {
    for (const auto port : ports) targets.push_back({host, port});
  }
  return targets;
}

asio::awaitable<ProbeReport> nmea_tcp_probe_task(ProbeTarget target, ProbePass pass,
                                                 std::shared_ptr<ProbePermits> permits) {
  ProbeReport report{std::move(target), std::nullopt};
  // Being a local of the coroutine, the permit keeps its slot through connecting, reading and
  // summing up, whichever return is taken.
  const auto permit = co_await permits->acquire(pass.deadline);
  // A turn that only comes with the end of the pass is no turn: the probe leaves no trace.
  if (!permit || Clock::now() >= pass.deadline) co_return report;
  // In the first pass, a turn at 3.7 s could connect until 4.1 s, past the 4 s deadline, so the
  // target counts as slow without being tried.
  if (Clock::now() + pass.connect_limit > pass.deadline) {
    report.outcome = ProbeSlow{};
    co_return report;
  }
  auto connected =
      co_await connect_tcp_before(report.target.host, report.target.port, Clock::now() + pass.connect_limit);
  if (!connected) {
    const auto& error = connected.error();
    if (error.timed_out || error.ec == asio::error::timed_out) {
      report.outcome = ProbeSlow{};
    } else {
      report.outcome = ProbeFailed{};
    }
    co_return report;
  }

  tcp::socket socket = std::move(*connected);
  // Set once for the whole loop, so a peer that trickles bytes cannot stretch it. Connected at 3 s
  // in the first pass, the window would last until 5.5 s and is cut to 4 s.
  asio::steady_timer read_end(socket.get_executor(), std::min(Clock::now() + pass.read_window, pass.deadline));
  std::string bytes;
  std::array<char, nmea_tcp_read_bytes> buffer;
  // Checked before each read, so one read may overshoot: at most 65,535 + 2,048 = 67,583 bytes are
  // gathered.
  while (bytes.size() <= nmea_tcp_probe_limit) {
    auto step = co_await (socket.async_read_some(asio::buffer(buffer), use_tuple) || read_end.async_wait(use_tuple));
    if (step.index() == 1) break;
    const auto [ec, n] = std::get<0>(step);
    bytes.append(buffer.data(), n);
    if (ec) break;  // the peer closed, or the connection failed: what came so far stands
  }
  boost::system::error_code ignored;
  socket.close(ignored);

  if (auto source = analyze_nmea_sample("tcp", report.target.host, report.target.port, complete_lines(bytes))) {
    report.outcome = ProbeFound{std::move(*source)};
  } else {
    report.outcome = ProbeSilent{};
  }
  co_return report;
}

asio::awaitable<ProbePassResult> probe_tcp_targets(std::vector<ProbeTarget> targets, ProbePass pass) {
  const auto executor = co_await asio::this_coro::executor;
  auto permits = std::make_shared<ProbePermits>(executor, pass.concurrency);
  std::vector<asio::awaitable<ProbeReport>> probes;
  probes.reserve(targets.size());
  for (auto& target : targets) probes.push_back(nmea_tcp_probe_task(std::move(target), pass, permits));

  ProbePassResult result;
  for (auto& report : co_await gather_as_finished(std::move(probes), pass.deadline + finish_grace)) {
    // Reports without an outcome are skipped here; silent and failed ones match neither branch
    // below, so they are dropped as well.
    if (!report.outcome) continue;
    if (auto* found = std::get_if<ProbeFound>(&*report.outcome)) {
      result.sources.push_back(std::move(found->source));
    } else if (std::holds_alternative<ProbeSlow>(*report.outcome)) {
      result.slow.push_back(std::move(report.target));
    }
  }
  co_return result;
}

std::vector<ProbeTarget> slow_targets_for_retry(std::vector<ProbeTarget> slow,
                                                std::span<const std::string> neighbours) {
  std::erase_if(slow, [&](const ProbeTarget& target) {
    return std::find(neighbours.begin(), neighbours.end(), target.host) == neighbours.end();
  });
  const auto key = [](const ProbeTarget& t) { return std::tie(t.host, t.port); };
  std::sort(slow.begin(), slow.end(), [&](const ProbeTarget& a, const ProbeTarget& b) { return key(a) < key(b); });
  // unique only removes equal entries that stand side by side, so the sort has to come first.
  slow.erase(std::unique(slow.begin(), slow.end()), slow.end());
  return slow;
}

asio::awaitable<TcpHalfResult> probe_tcp_half(std::vector<ProbeTarget> targets, Clock::time_point start,
                                              NeighbourReader read_neighbours) {
  auto first = co_await probe_tcp_targets(std::move(targets), first_probe_pass(start));
  // A plain call, not awaited: the coroutine's thread is busy until it returns. Without a reader
  // the list is empty, which leaves nothing to retry.
  const std::vector<std::string> neighbours = read_neighbours ? read_neighbours() : std::vector<std::string>{};
  auto retry = slow_targets_for_retry(std::move(first.slow), neighbours);

  TcpHalfResult result;
  result.sources = std::move(first.sources);
  result.neighbours = neighbours.size();
  result.retried = retry.size();
  if (!retry.empty()) {
    auto second = co_await probe_tcp_targets(std::move(retry), second_probe_pass(start));
    for (auto& source : second.sources) result.sources.push_back(std::move(source));
  }
  co_return result;
}

}  // namespace hub
