#pragma once

// The installed web app: web/current names the version, web/<version>/ holds its files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hub {

inline constexpr std::string_view served_marker = "<script>window.__SW_HUB_SERVED__=true</script>";
inline constexpr std::string_view served_marker_name = "__SW_HUB_SERVED__";

struct InstalledWebApp {
  std::string version;
  std::filesystem::path folder;
  std::string index_html;  // with the served marker in it
};

// True when a version name is one plain folder name.
bool is_plain_version_name(std::string_view version);

std::optional<InstalledWebApp> installed_web_bundle(const std::filesystem::path& base);

std::string inject_served_marker(std::string_view index_html);

// The file inside `folder` that a request path (as received, not percent-decoded) names, or none.
// Hidden names, empty segments, "\" and ":" are refused, and so is anything reached through a
// symbolic link, so that nothing outside the version folder can be served.
std::optional<std::filesystem::path> resolve_web_path(const std::filesystem::path& folder, std::string_view path);

std::string_view mime_type_for(const std::filesystem::path& file);

}  // namespace hub
