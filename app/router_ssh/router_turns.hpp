#pragma once

// Commands to one router take turns. Two at once would share the router's staged configuration
// changes and its fixed working files (the image and the hand-off archive among them), so a
// command's connection waits until the one before it to the same address has been dropped.
// Different routers never wait for each other.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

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

  // Waits, in the order asked, until no other command holds the router at `address`.
  boost::asio::awaitable<Turn> take(std::string address);

 private:
  // Not a coroutine: g++ 12 copies what a co_await expression builds bitwise.
  static boost::asio::awaitable<void> wait_for(std::shared_ptr<RouterTurns> turns, std::string address);
  void pass(const std::string& address);

  // A command waiting for its turn: it goes on on its own executor.
  struct Waiter {
    boost::asio::any_io_executor executor;
    boost::asio::any_completion_handler<void()> handler;
  };
  struct Queue {
    std::deque<Waiter> waiting;
  };
  static void resume(Waiter waiter);
  std::mutex mutex_;
  std::map<std::string, Queue> held_;  // an entry while someone holds the address
};

// The one the app's router commands share.
std::shared_ptr<RouterTurns> app_router_turns();

}  // namespace app::router_ssh
