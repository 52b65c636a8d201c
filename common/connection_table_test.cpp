// The table's deadlines and its budget of large buffers, over socket pairs: the table holds one
// end of each as a server's connection, and the test sees at the other end when it is shut down.

#include "common/connection_table.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "testing/io_thread.hpp"
#include "testing/test_waits.hpp"

namespace {

using namespace std::chrono_literals;
using common::ConnectionClock;
using common::ConnectionState;
using common::ConnectionTable;

// One connection as the table holds it: the server's end in the entry, the peer's end kept.
struct Pair {
  explicit Pair(std::string address) {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds.data()), 0);
    entry = std::make_unique<ConnectionTable::Entry>(
        fds[0], common::describe_peer(boost::asio::ip::make_address(address), common::PeerPlace::lan),
        ConnectionClock::now());
  }
  ~Pair() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // Whether the server's end has been shut down: the peer's end reads its end, waiting for it up
  // to `wait`.
  bool shut_down(std::chrono::milliseconds wait = 0ms) const {
    pollfd readable{fds[1], POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(wait.count())) != 1) return false;
    char byte = 0;
    return ::recv(fds[1], &byte, 1, MSG_DONTWAIT) == 0;
  }
  std::array<int, 2> fds{-1, -1};
  std::unique_ptr<ConnectionTable::Entry> entry;
};

common::AdmissionLimits limits_of(std::size_t total, std::size_t per_peer, std::size_t per_block) {
  common::AdmissionLimits limits;
  limits.total = total;
  limits.per_peer = per_peer;
  limits.per_ipv4_block = per_block;
  return limits;
}

const common::AdmissionLimits room = limits_of(100, 100, 100);

TEST(ConnectionTable, DeadlinesAreKeptByOneTimerAtTheEarliestAndNoneWhileNoneIsSet) {
  testing_support::IoThread io;
  auto table = std::make_shared<ConnectionTable>();
  common::keep_deadlines(table, io.io.get_executor());

  Pair idle("10.1.1.2"), soon("10.1.1.3");
  const auto now = ConnectionClock::now();
  ASSERT_TRUE(table->admit(*idle.entry, room, now).admission.admit);
  ASSERT_TRUE(table->admit(*soon.entry, room, now).admission.admit);
  // Admitted, with no deadline set: the keeper waits for none.
  EXPECT_FALSE(table->next_look());

  const auto far = now + 1h;
  common::expires_at(*idle.entry, far);
  ASSERT_TRUE(testing_support::eventually([&] { return table->next_look() >= far; }, 60s));
  EXPECT_LT(*table->next_look(), far + 1s) << "it looks at the earliest deadline, not at a fixed pace";

  // A nearer deadline wakes it to look sooner, and the connection past it is shut down.
  common::expires_after(*soon.entry, 200ms);
  EXPECT_TRUE(soon.shut_down(60'000ms));
  EXPECT_FALSE(idle.shut_down());
  ASSERT_TRUE(testing_support::eventually([&] { return table->next_look() >= far; }, 60s));

  // Once the server stops and its last connection is gone, the keeper ends, waiting for nothing.
  table->unwatch(*soon.entry);
  table->unwatch(*idle.entry);
  table->stop_serving();
  EXPECT_FALSE(table->needed());
  ASSERT_TRUE(testing_support::eventually([&] { return !table->next_look(); }, 60s));
}

TEST(ConnectionTable, ALargeBufferTakesTheRoomOfUnreadAnswersOfThePeerHoldingMostElseIsRefused) {
  ConnectionTable table;
  const auto now = ConnectionClock::now();
  Pair a1("10.1.1.2"), a2("10.1.1.2"), b("10.1.1.3"), receiving("10.1.1.4"), wanting("10.1.1.5");
  for (Pair* p : {&a1, &a2, &b, &receiving, &wanting}) ASSERT_TRUE(table.admit(*p->entry, room, now).admission.admit);
  // 10.1.1.2 holds two unread answers of 20, 10.1.1.3 one of 30; a body of 20 is arriving.
  for (auto [p, bytes] : {std::pair{&a1, 20}, {&a2, 20}, {&b, 30}, {&receiving, 20}}) {
    ASSERT_TRUE(table.take_buffer(*p->entry, bytes, 100, now));
  }
  common::enter(*a1.entry, ConnectionState::sending, now - 5s);
  common::enter(*a2.entry, ConnectionState::sending, now - 9s);
  common::enter(*b.entry, ConnectionState::sending, now - 60s);
  common::enter(*receiving.entry, ConnectionState::receiving, now - 60s);
  EXPECT_EQ(table.buffered(), 90u);

  // 30 more: the peer holding most gives way its answer stalled longest, which makes room.
  EXPECT_TRUE(table.take_buffer(*wanting.entry, 30, 100, now));
  EXPECT_TRUE(a2.shut_down());
  EXPECT_FALSE(a1.shut_down());
  EXPECT_FALSE(b.shut_down());
  EXPECT_EQ(table.buffered(), 100u);

  // More than closing every unread answer would free: refused, and nothing closed.
  EXPECT_FALSE(table.take_buffer(*wanting.entry, 71, 100, now));
  EXPECT_FALSE(a1.shut_down());
  EXPECT_FALSE(b.shut_down());
  EXPECT_EQ(table.buffered(), 100u);

  // Given back, whoever gives them: a connection closed to make room counts no more.
  table.give_buffers(*wanting.entry);
  table.give_buffers(*a2.entry);
  EXPECT_EQ(table.buffered(), 70u);
  for (Pair* p : {&a1, &a2, &b, &receiving, &wanting}) table.unwatch(*p->entry);
  EXPECT_EQ(table.buffered(), 0u);
}

TEST(ConnectionTable, CountsKeptAsConnectionsComeAndGoMeetTheBoundsTheRuleDoes) {
  ConnectionTable table;
  const auto limits = limits_of(3, 2, 3);
  const auto now = ConnectionClock::now();
  Pair a1("10.1.1.2"), a2("10.1.1.2"), a3("10.1.1.2"), b("10.1.1.3"), c("10.1.1.4");
  ASSERT_TRUE(table.admit(*a1.entry, limits, now).admission.admit);
  ASSERT_TRUE(table.admit(*a2.entry, limits, now).admission.admit);
  common::enter(*a1.entry, ConnectionState::idle, now - 5s);
  common::enter(*a2.entry, ConnectionState::busy, now);
  // Its share held: its own idle one gives way.
  const auto third = table.admit(*a3.entry, limits, now);
  EXPECT_EQ(third.admission.bound, common::AdmissionBound::per_peer);
  EXPECT_EQ(third.evicted_peer, "10.1.1.2");
  EXPECT_TRUE(a1.shut_down());
  ASSERT_TRUE(table.admit(*b.entry, limits, now).admission.admit);
  // The block full of busy ones: refused; once one has gone, admitted at once.
  common::enter(*a3.entry, ConnectionState::busy, now);
  common::enter(*b.entry, ConnectionState::busy, now);
  EXPECT_FALSE(table.admit(*c.entry, limits, now).admission.admit);
  table.unwatch(*a1.entry);
  EXPECT_FALSE(table.admit(*c.entry, limits, now).admission.admit) << "one closed to make room is counted no more";
  table.unwatch(*b.entry);
  const auto after = table.admit(*c.entry, limits, now);
  EXPECT_TRUE(after.admission.admit);
  EXPECT_EQ(after.admission.bound, common::AdmissionBound::none);
  for (Pair* p : {&a2, &a3, &c}) table.unwatch(*p->entry);
}

}  // namespace
