#pragma once

// Whether the hub's service exists, runs and starts with the computer, as the page shows it. No
// rights are needed: systemd answers anyone's questions about its units.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "app/base/native_call.hpp"

namespace app::native {

struct HubServiceStatus {
  bool supported = true;
  bool installed = false;
  bool running = false;
  bool auto_start = false;
  std::string auto_start_note;
  std::string auto_start_off_blocked;
  std::string start_blocked;
  std::string detail;
};

// Members in this order, the texts never null.
nlohmann::ordered_json to_json(const HubServiceStatus& status);

inline constexpr std::string_view auto_start_note_text =
    "Off leaves the service installed and startable by hand — it just will not come up with the computer.";
inline constexpr std::string_view inferred_status_text =
    "A hub is running on this computer, but its service is not readable from this account — details are inferred.";

// The hub's API port, and how long a connection to it may take to count as a running hub.
inline constexpr std::uint16_t hub_api_port = 8722;
inline constexpr std::chrono::milliseconds hub_port_timeout{400};

// True when something accepts a TCP connection on 127.0.0.1:`port` within `timeout`; nothing is sent.
bool port_answers(std::uint16_t port, std::chrono::milliseconds timeout);

// Never fails: each failure of systemd or of the connection becomes a value of the record.
HubServiceStatus read_hub_service_status();

Answer hub_service_status(const NativeCall& call);

}  // namespace app::native
