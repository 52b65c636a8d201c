#pragma once

// Test support: a TCP NMEA feed on loopback that keeps each connection open, as a chart plotter's
// or a multiplexer's does, and sends a receiver cycle when the test asks for one. It counts the
// connections it accepted and the ones their reader closed.

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "testing/loopback_test_sockets.hpp"
#include "testing/nmea_test_lines.hpp"

namespace hub::testing_feeds {

class NmeaStreamFeed {
 public:
  // Cycle i: an RMC and a GGA of the UTC time 12:00:i, at longitude 11° 31.000' + i/100'.
  static std::string cycle(int i) {
    char time[16], lon[16];
    std::snprintf(time, sizeof time, "12%02d%02d.00", (i / 60) % 60, i % 60);
    std::snprintf(lon, sizeof lon, "%09.4f", 1131.0 + i * 0.01);
    return testing_lines::nmea_line(std::string("GPRMC,") + time + ",A,4807.038,N," + lon +
                                    ",E,0.1,084.4,230394,003.1,W,A") +
           "\r\n" +
           testing_lines::nmea_line(std::string("GPGGA,") + time + ",4807.038,N," + lon + ",E,1,08,0.9,545.4,M,,M,,") +
           "\r\n";
  }
  // The longitude of cycle i's fix, in degrees.
  static double longitude(int i) { return 11.0 + (31.0 + i * 0.01) / 60.0; }

  // `greet`: each new connection is sent the next cycle at once; `close_after_greeting`: and is
  // then closed by the feed (a feed that sends one cycle per connection).
  explicit NmeaStreamFeed(bool greet = true, bool close_after_greeting = false)
      : greet_(greet), close_after_greeting_(close_after_greeting) {
    const auto listener = testing_sockets::listen_loopback(8);
    listener_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
  }
  ~NmeaStreamFeed() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  NmeaStreamFeed(const NmeaStreamFeed&) = delete;
  NmeaStreamFeed& operator=(const NmeaStreamFeed&) = delete;

  std::uint16_t port() const { return port_; }

  // Sends the next cycle on the open connection; its number (or -1 with none open).
  int send_cycle() { return send(std::nullopt); }
  // Sends these bytes on the open connection; false with none open.
  bool send_bytes(const std::string& bytes) { return send(bytes) >= 0; }

  int connections() {
    std::lock_guard lock(mutex_);
    return accepted_;
  }
  // Waits (a minute at most) until the reader has closed `n` connections in all; whether it has.
  bool wait_closed_by_reader(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return closed_by_reader_ >= n; });
  }
  // Waits (a minute at most) until `n` connections have been accepted in all; whether they have.
  bool wait_accepted(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return accepted_ >= n; });
  }

 private:
  int send(const std::optional<std::string>& bytes) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return -1;
    const int number = bytes ? next_cycle_ : next_cycle_++;
    const std::string text = bytes ? *bytes : cycle(number);
    ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    return number;
  }

  void serve() {
    for (;;) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      {
        std::lock_guard lock(mutex_);
        if (stop_) {
          ::close(fd);
          return;
        }
        fd_ = fd;
        ++accepted_;
      }
      changed_.notify_all();
      if (greet_) send_cycle();
      bool by_reader = false;
      if (!close_after_greeting_) {
        char sink[256];
        ssize_t n;
        while ((n = ::recv(fd, sink, sizeof sink, 0)) > 0) {
        }
        by_reader = n == 0;
      }
      {
        std::lock_guard lock(mutex_);
        fd_ = -1;
        if (by_reader && !stop_) ++closed_by_reader_;
        ::close(fd);
      }
      changed_.notify_all();
    }
  }

  const bool greet_;
  const bool close_after_greeting_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int fd_ = -1;  // the open connection
  bool stop_ = false;
  int accepted_ = 0;
  int closed_by_reader_ = 0;
  int next_cycle_ = 0;
};

}  // namespace hub::testing_feeds
