#pragma once

// The fallback for every path the route table does not know: the installed web app, its index
// page for client-side routes, or a short page when the web UI is off or not installed yet.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hub/api/page_reply.hpp"
#include "hub/core/web_bundle.hpp"

namespace hub {

inline constexpr std::string_view immutable_cache_control = "public, max-age=31536000, immutable";
inline constexpr std::string_view no_cache_control = "no-cache";

// The path of a request target: without the query, "/" when empty.
std::string_view request_path_of(std::string_view target);

// The 404 page while the web UI is turned off, and the 200 page while no web app is installed.
PageReply web_ui_off_reply();
PageReply web_app_not_installed_reply();

// 404 "not found" as plain text: a file that could not be read.
PageReply web_file_unreadable_reply();

// What the fallback answers for `target` once the web UI is known to be on and the installed app
// has been copied out of the context. Reads from disk: run it on the blocking pool.
PageReply web_app_reply(const std::optional<InstalledWebApp>& app, std::string_view target);

// Reads `file`, which must lie inside `folder`, opening every step below the folder without
// following symbolic links, so a link swapped in after the path was checked is still refused.
std::expected<std::string, std::string> read_web_file(const std::filesystem::path& folder,
                                                      const std::filesystem::path& file);

}  // namespace hub
