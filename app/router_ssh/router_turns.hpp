#pragma once

// Commands to one router take turns. Two at once would share the router's staged configuration
// changes and its fixed working files (the image and the hand-off archive among them), so a
// command's connection waits until the one before it to the same address has been dropped.
// Different routers never wait for each other. A command waits for its turn only so long: once its
// limit passes it leaves the queue, and the caller says the router is busy.

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

namespace app::router_ssh {

class RouterTurns : public std::enable_shared_from_this<RouterTurns> {
 public:
  // Held while a command is connected to the router; dropping it lets the next one in.
  class Turn {
   public:
    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&& other) noexcept;
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    friend class RouterTurns;
    Turn(std::shared_ptr<RouterTurns> turns, std::string address);
    std::shared_ptr<RouterTurns> turns_;
    std::string address_;
  };

  // Waits, in the order asked, until no other command holds the router at `address`; none when
  // `limit` passed first (a limit of 0 takes only a free router).
  boost::asio::awaitable<std::optional<Turn>> take(std::string address, std::chrono::milliseconds limit);

 private:
  // Not a coroutine: g++ 12 copies what a co_await expression builds bitwise. Resumes with true
  // for the turn, false once the limit passed.
  static boost::asio::awaitable<bool> wait_for(std::shared_ptr<RouterTurns> turns, std::string address,
                                               std::chrono::milliseconds limit);
  void pass(const std::string& address);
  // The limit of waiter `id` at `address` passed: it leaves the queue, unless it was let in.
  void give_up(const std::string& address, std::uint64_t id);

  // A command waiting for its turn: it goes on on its own executor, told once whether it has it.
  struct Waiter {
    std::uint64_t id = 0;
    boost::asio::any_io_executor executor;
    boost::asio::any_completion_handler<void(bool)> handler;
    std::shared_ptr<boost::asio::steady_timer> limit;  // used on the executor only
  };
  struct Queue {
    // A list: a waiter leaves from anywhere without moving the others (Boost 1.81's move
    // assignment of a completion handler is broken).
    std::list<Waiter> waiting;
  };
  static void resume(Waiter waiter, bool given);
  std::mutex mutex_;
  std::map<std::string, Queue> held_;  // an entry while someone holds the address
  std::uint64_t next_id_ = 0;
};

// The one the app's router commands share.
std::shared_ptr<RouterTurns> app_router_turns();

}  // namespace app::router_ssh
