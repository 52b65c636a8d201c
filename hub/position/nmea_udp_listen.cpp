/*
 * Listens for NMEA datagrams on a set of UDP ports for a fixed time and turns what arrived into
 * one source per sender and port. collect_udp_listens binds the ports, runs one
 * nmea_udp_listen_task for each socket it got, then passes all their samples to group_udp_samples.
 * A port that fails to bind becomes a skipped entry instead of ending the run. Its text depends on
 * whether this process holds the port itself, which is found by matching socket inodes in /proc.
 */
#include "hub/position/nmea_udp_listen.hpp"

#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/utf8_text.hpp"
#include "hub/core/task_gather.hpp"
#include "hub/core/text.hpp"
#include "hub/core/use_tuple.hpp"
#include "hub/position/nmea_feed.hpp"

namespace hub {
namespace asio = boost::asio;
using asio::ip::udp;
using namespace asio::experimental::awaitable_operators;

namespace {

// The inodes of the sockets bound to local `port` in one of the kernel's socket tables
// (/proc/net/udp, udp6): "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode".
std::vector<std::string> bound_socket_inodes(const std::filesystem::path& table, std::uint16_t port) {
  std::vector<std::string> inodes;
  std::ifstream file(table);
  std::string line;
  std::getline(file, line);  // the heading
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    // The inode is the tenth field, so the nine before it are read only to reach it; a row with
    // fewer fields is passed over.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) {
      continue;
    }
    const auto colon = local.rfind(':');
    if (colon == std::string::npos) continue;
    unsigned value = 0;
    const char* first = local.data() + colon + 1;
    const char* last = local.data() + local.size();
    // The port is in hexadecimal after the last colon: "0100007F:277E" is port 10110. The digits
    // must run to the end of the field, or the row does not count.
    const auto read = std::from_chars(first, last, value, 16);
    if (read.ec == std::errc{} && read.ptr == last && value == port) inodes.push_back(std::move(inode));
  }
  return inodes;
}

// Each open socket of a process appears in /proc/self/fd as a link to "socket:[inode]", so a match
// means this process owns it. An unreadable directory gives no entries and so false; a link that
// cannot be read is passed over.
bool process_holds_socket(const std::vector<std::string>& inodes) {
  if (inodes.empty()) return false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    const auto target = std::filesystem::read_symlink(entry.path(), link_ec).string();
    for (const auto& inode : inodes) {
      if (!link_ec && target == "socket:[" + inode + "]") return true;
    }
  }
  return false;
}

}  // namespace

std::string port_in_use_text(const boost::system::error_code& error) {
  if (error == asio::error::address_in_use || error == asio::error::access_denied) {
    return fmt::format(
        "another program on this computer holds this port (a chart plotter?) — its TCP feed can still be found ({})",
        error.message());
  }
  return error.message();
}

bool udp_port_held_by_this_process(std::uint16_t port) {
  auto inodes = bound_socket_inodes("/proc/net/udp", port);
  for (auto& inode : bound_socket_inodes("/proc/net/udp6", port)) inodes.push_back(std::move(inode));
  return process_holds_socket(inodes);
}

std::string skipped_port_text(const boost::system::error_code& error, std::uint16_t port) {
  // The kernel tables are read only for address_in_use; a denied access goes straight to the
  // general text.
  if (error == asio::error::address_in_use && udp_port_held_by_this_process(port)) {
    return "the hub's own position source is listening on this port — a feed sent here is already the hub's GPS "
           "source";
  }
  return port_in_use_text(error);
}

asio::awaitable<std::vector<UdpSample>> nmea_udp_listen_task(udp::socket socket, std::uint16_t port,
                                                             std::chrono::milliseconds window) {
  const auto executor = socket.get_executor();
  // One deadline serves the whole loop, so a steady stream of datagrams cannot stretch the window.
  asio::steady_timer end(executor, std::chrono::steady_clock::now() + window);
  std::array<char, nmea_udp_buffer_bytes> buffer;
  std::vector<UdpSample> samples;
  std::size_t stored = 0;
  for (;;) {
    udp::endpoint sender;
    // Receive errors come back as values, so whichever operation finishes first decides the step;
    // index 1 is the deadline.
    auto step =
        co_await (socket.async_receive_from(asio::buffer(buffer), sender, use_tuple) || end.async_wait(use_tuple));
    if (step.index() == 1) break;
    const auto [ec, n] = std::get<0>(step);
    if (ec) {
      // Without this pause an error that keeps returning would spin the loop. The pause races the
      // deadline too, so it cannot outlast the window.
      asio::steady_timer pause(executor, nmea_udp_error_pause);
      const auto paused = co_await (pause.async_wait(use_tuple) || end.async_wait(use_tuple));
      if (paused.index() == 1) break;
      continue;
    }
    // Past the limit datagrams are still received but dropped. The check comes before storing, so
    // the total can pass 262143 by one buffer at most.
    if (stored > nmea_udp_stored_limit) continue;
    std::string text = common::decode_utf8_lossy(std::string_view(buffer.data(), n));
    bool accepted = false;
    for (const auto piece : split_line_breaks(text)) {
      if (classify_nmea_line(piece)) {
        accepted = true;
        break;
      }
    }
    if (!accepted) continue;
    samples.push_back({sender.address().to_string(), port, std::move(text)});
    // Counts received bytes, not the decoded text, which can be longer.
    stored += n;
  }
  co_return samples;
}

std::vector<NmeaSource> group_udp_samples(std::vector<UdpSample> samples) {
  std::map<std::pair<std::string, std::uint16_t>, std::string> groups;
  for (auto& sample : samples) {
    auto& text = groups[{std::move(sample.sender), sample.port}];
    if (text.size() > nmea_udp_group_limit) continue;
    text += sample.text;
    // Keeps the last line of one datagram from running into the first of the next when the sender
    // ends without a line break.
    text += '\n';
  }
  std::vector<NmeaSource> sources;
  for (const auto& [key, text] : groups) {
    // A group whose text yields no source record is left out.
    if (auto source = udp_source_record(key.first, key.second, text)) sources.push_back(std::move(*source));
  }
  return sources;
}

// The ports are read only once the coroutine runs, so the array behind the span must outlive the
// call that creates it.
asio::awaitable<UdpHalfResult> collect_udp_listens(std::span<const std::uint16_t> ports,
                                                   std::chrono::milliseconds window) {
  const auto executor = co_await asio::this_coro::executor;
  UdpHalfResult result;
  std::vector<asio::awaitable<std::vector<UdpSample>>> listens;
  for (const auto port : ports) {
    auto socket = bind_udp_socket(executor, port);
    if (!socket) {
      result.skipped.push_back({"udp", port, skipped_port_text(socket.error(), port)});
      continue;
    }
    listens.push_back(nmea_udp_listen_task(std::move(*socket), port, window));
  }
  std::vector<UdpSample> samples;
  for (auto& listened : co_await gather_as_finished(std::move(listens))) {
    for (auto& sample : listened) samples.push_back(std::move(sample));
  }
  result.sources = group_udp_samples(std::move(samples));
  co_return result;
}

}  // namespace hub
