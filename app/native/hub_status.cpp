/*
 * Works out whether the hub's service is installed, running and set to start with the computer,
 * and returns that record as JSON. It combines systemd's view of the unit with a connection
 * attempt to the hub's loopback port. Where systemd knows the unit, its word counts and the port
 * can only add "running"; where it does not, an answering port alone fills the record.
 */
#include "app/native/hub_status.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "common/systemd_manager.hpp"

namespace app::native {

using common::hub_unit;
using common::SystemdManager;

nlohmann::ordered_json to_json(const HubServiceStatus& s) {
  nlohmann::ordered_json out;
  out["supported"] = s.supported;
  out["installed"] = s.installed;
  out["running"] = s.running;
  out["auto_start"] = s.auto_start;
  out["auto_start_note"] = s.auto_start_note;
  out["auto_start_off_blocked"] = s.auto_start_off_blocked;
  out["start_blocked"] = s.start_blocked;
  out["detail"] = s.detail;
  return out;
}

bool port_answers(std::uint16_t port, std::chrono::milliseconds timeout) {
  // Non-blocking, so connect returns at once with EINPROGRESS and poll can limit the wait.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    connected = true;
  } else if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) == 1) {
      // A refused connection wakes poll as well; only SO_ERROR tells whether the attempt
      // succeeded.
      int error = 0;
      socklen_t size = sizeof error;
      connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
  }
  ::close(fd);
  return connected;
}

HubServiceStatus read_hub_service_status() {
  HubServiceStatus status;
  const auto systemd = SystemdManager::connect(false);
  const bool port = port_answers(hub_api_port, hub_port_timeout);
  // No system bus at all: like a query tool that cannot be started, nothing is known to be there.
  if (!systemd) {
    status.detail = systemd.error();
    return status;
  }
  const auto unit = systemd->unit_state(hub_unit);
  // systemd cannot be asked or has no such unit: a hub on its port is taken for an installed one.
  if (!unit || !unit->present()) {
    if (port) {
      status.installed = status.running = status.auto_start = true;
      status.auto_start_note = auto_start_note_text;
      status.detail = inferred_status_text;
    }
    return status;
  }
  status.installed = true;
  // A hub started by hand answers on the port while its unit is stopped, so either sign is enough.
  status.running = port || unit->running();
  const auto file_state = systemd->unit_file_state(hub_unit);
  // A file state that cannot be read counts as on; a readable one other than these two, such as
  // "disabled", counts as off.
  status.auto_start = !file_state || *file_state == "enabled" || *file_state == "enabled-runtime";
  status.auto_start_note = auto_start_note_text;
  return status;
}

Answer hub_service_status(const NativeCall&) {
  return to_json(read_hub_service_status());
}

}  // namespace app::native
