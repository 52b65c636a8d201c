#pragma once

// Where the web view may go. The top frame stays on the app's own origin; a link the person
// follows, or a window the page asks for, to the web, mail or a phone number opens with the
// desktop's own handler; everything else is refused. WebKit asks the same question for sub-frames
// and does not say which frame asks, so the rule holds for every frame.

#include <string_view>

namespace app {

enum class NavigationKind {
  link,        // the person followed a link
  new_window,  // a link with a target, or window.open
  other,       // a script, a form, a redirect, a reload, a sub-frame
};

enum class NavigationDecision { load, open_outside, refuse };

NavigationDecision navigation_rule(std::string_view url, NavigationKind kind);

}  // namespace app
