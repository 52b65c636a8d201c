/*
 * Quiets libssh for the calling thread and loads one session with the settings of a client
 * connection. The options are set in a single chain of &&, so the first one libssh refuses ends
 * the chain and gives false, with the earlier ones already set on the session.
 */
#include "app/router_ssh/libssh_settings.hpp"

#include <libssh/callbacks.h>

#include <cstdint>

namespace app::router_ssh {

void silence_libssh() {
  // One flag for each thread, matching libssh's log settings: a flag shared by all threads would
  // let the first one silence itself and leave the others logging.
  thread_local bool silenced = false;
  if (silenced) return;
  silenced = true;
  ssh_set_log_level(SSH_LOG_NOLOG);
  ssh_set_log_callback([](int, const char*, const char*, void*) {});
}

bool apply_client_settings(ssh_session ssh, const SshClientConfig& config, const std::string& host, int fd) {
  // ssh_options_set takes an untyped pointer and reads it by the option's own type, so each of
  // these locals must have exactly the type its option expects.
  const int no = 0;
  const int quiet = SSH_LOG_NOLOG;
  const bool process_config = false;
  // libssh reads this option as an unsigned int holding seconds, so the count is narrowed to that
  // width here.
  const unsigned int rekey_seconds = static_cast<unsigned int>(config.rekey_time.count());
  const std::uint64_t rekey_bytes = config.rekey_bytes;
  // No file of the user's or the system's is read: no ssh configuration, no known-hosts file
  // (which would reorder the host-key algorithms), no key of the user's.
  return ssh_options_set(ssh, SSH_OPTIONS_LOG_VERBOSITY, &quiet) == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_PROCESS_CONFIG, &process_config) == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_SSH_DIR, "/dev/null") == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_KNOWNHOSTS, "/dev/null") == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_HOST, host.c_str()) == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_USER, "root") == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_KEY_EXCHANGE, config.key_exchange.c_str()) == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_HOSTKEYS, config.host_key_algorithms.c_str()) == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_CIPHERS_C_S, config.ciphers.c_str()) == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_CIPHERS_S_C, config.ciphers.c_str()) == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_HMAC_C_S, config.macs.c_str()) == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_HMAC_S_C, config.macs.c_str()) == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_COMPRESSION_C_S, config.compression.c_str()) == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_COMPRESSION_S_C, config.compression.c_str()) == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_REKEY_DATA, &rekey_bytes) == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_REKEY_TIME, &rekey_seconds) == 0 &&
         ssh_options_set(ssh, SSH_OPTIONS_NODELAY, &no) == 0 && ssh_options_set(ssh, SSH_OPTIONS_FD, &fd) == 0;
}

}  // namespace app::router_ssh
