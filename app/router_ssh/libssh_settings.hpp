#pragma once

// What the router tools ask of libssh for every connection: silence, and the client's settings,
// which read no file of the user's or the system's.

#include <libssh/libssh.h>

#include <string>

#include "app/router_ssh/ssh_session_task.hpp"

namespace app::router_ssh {

// libssh writes nothing anywhere: its packet logs could carry what the app sends, the password
// included. Its log settings are per thread, so every thread that calls it calls this first.
void silence_libssh();

// Sets `ssh` up as the client of `config` for the router at `host` over the connected socket
// `fd`, signing in as root; false when libssh refused a setting.
bool apply_client_settings(ssh_session ssh, const SshClientConfig& config, const std::string& host, int fd);

}  // namespace app::router_ssh
