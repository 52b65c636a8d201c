#pragma once

// The verbs of the privileged helper ovik-hub-admin, which the app starts through pkexec to put
// the hub's program and unit in place or take them away. Each verb does a fixed job below the
// build's install root (hub_paths()); nothing it is handed changes which files it touches.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/native/hub_service.hpp"

namespace app::native {

// The hub's unit file, its ExecStart running `program` with --service, and every other command
// it runs from the program's folder run from `program`'s.
std::string hub_unit_text(const std::filesystem::path& program);

// Copies the program from `source_fd` into a root-owned file, checks its SHA-256 digest against
// `digest` and only then stops the hub's services, moves the program over the installed one,
// writes and enables the unit. A failure after the first change puts the previous program and
// unit back and starts again what was running. On success the legacy unit is removed. The new
// service is not started.
std::expected<void, std::string> admin_install(std::string_view digest, int source_fd, const Pause& pause);

// Stops and removes the hub's unit and the legacy one, then the product folder with everything
// in it. Steps that fail do not stop the later ones; the error says what is left.
std::expected<void, std::string> admin_remove(const Pause& pause);

// The helper's command line.
int hub_admin_main(int argc, char** argv);

}  // namespace app::native
