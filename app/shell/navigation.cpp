/*
 * Decides from the address and the kind of request alone, keeping no state: the app's own
 * addresses come first, then the scheme is looked at, and what matches neither is refused.
 */
#include "app/shell/navigation.hpp"

#include "app/config/app_origin.hpp"
#include "common/ascii_case.hpp"

namespace app {

NavigationDecision navigation_rule(std::string_view url, NavigationKind kind) {
  if (is_app_url(url))
    return kind == NavigationKind::new_window ? NavigationDecision::refuse : NavigationDecision::load;
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return NavigationDecision::refuse;
  auto scheme = common::lower_for_ascii_match(url.substr(0, colon));
  bool outside = scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
  if (outside && kind != NavigationKind::other) return NavigationDecision::open_outside;
  return NavigationDecision::refuse;
}

}  // namespace app
