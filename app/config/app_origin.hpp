#pragma once

// The app's own origin: the custom scheme its web view serves the front end from. The content
// policy, the asset protocol and the page bridge all name it from here.

#include <string_view>

namespace app {

// A custom scheme, registered secure (a secure context: crypto.subtle works) and CORS-enabled; the
// web view cannot serve its own pages as http.
inline constexpr std::string_view app_scheme = "app";
inline constexpr std::string_view app_host = "localhost";
inline constexpr std::string_view app_origin = "app://localhost";
// The main window's first page.
inline constexpr std::string_view app_start_url = "app://localhost/index.html";

// The shell's command channel and local-file protocol, as the content policy names them. The app
// serves neither as a scheme of its own: commands travel over the page bridge, and no local file is
// reachable.
inline constexpr std::string_view ipc_origin = "ipc://localhost";
inline constexpr std::string_view asset_origin = "asset://localhost";

// True for a URL on the app's own origin: "app://localhost" followed by nothing, a path, a query or
// a fragment. The host is compared exactly: "app://localhost.evil/" is not ours.
constexpr bool is_app_url(std::string_view url) {
  if (!url.starts_with(app_origin)) return false;
  auto rest = url.substr(app_origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace app
