#pragma once

// The app's 30 native commands by name, each with how it runs. A row's body reads its own named
// arguments (CallArgs) in the order the command defines and gives the call's one answer.

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <span>
#include <string_view>

#include "app/base/native_call.hpp"

namespace app::native {

// Runs in order with the other inline commands of its lane on that lane's own worker thread, and
// may block it (a prompt for rights, a download, polls of the service's state).
using InlineBody = Answer (*)(const NativeCall& call);
// Runs as a task of its own on the run time's io_context; work that blocks goes to the run time's
// blocking pool (app::run_blocking).
using TaskBody = boost::asio::awaitable<Answer> (*)(NativeCall& call);

enum class Runs { inline_body, task, router };

// The two lanes of inline commands. The hub-service commands that change the service (through the
// privileged helper or systemd, behind a password prompt or a download) wait for each other; the
// quick ones (the status, this computer's addresses, the NMEA listeners) never wait behind them.
enum class Lane { quick, service };

struct CommandRow {
  std::string_view name;
  Runs runs;
  InlineBody inline_body = nullptr;  // for Runs::inline_body
  TaskBody task_body = nullptr;      // for Runs::task; router commands start through router_ssh
  Lane lane = Lane::quick;           // for Runs::inline_body
};

std::span<const CommandRow> command_table();

// The row of exactly this name (byte for byte, case-sensitive), or none.
const CommandRow* find_command(std::string_view name);
const CommandRow* find_command(std::span<const CommandRow> rows, std::string_view name);

}  // namespace app::native
