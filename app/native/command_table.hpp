#pragma once

// The app's 29 native commands by name, each with how it runs. A row's body reads its own named
// arguments (CallArgs) in the order the command defines and gives the call's one answer.

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <span>
#include <string_view>

#include "app/base/native_call.hpp"

namespace app::native {

// Runs in order with the other inline commands on the dispatcher's own worker thread, and may
// block it (a prompt for rights, a download, polls of the service's state).
using InlineBody = Answer (*)(const NativeCall& call);
// Runs as a task of its own on the run time's io_context; work that blocks goes to the run time's
// blocking pool (app::run_blocking).
using TaskBody = boost::asio::awaitable<Answer> (*)(NativeCall& call);

enum class Runs { inline_body, task, router };

struct CommandRow {
  std::string_view name;
  Runs runs;
  InlineBody inline_body = nullptr;  // for Runs::inline_body
  TaskBody task_body = nullptr;      // for Runs::task; router commands start through router_ssh
};

std::span<const CommandRow> command_table();

// The row of exactly this name (byte for byte, case-sensitive), or none.
const CommandRow* find_command(std::string_view name);

}  // namespace app::native
