#pragma once

// The sign-in redirect listener ("plugin:oauth|…"): `start` listens on 127.0.0.1 on the first
// free port of those given and answers it; the browser that a sign-in sends back there gets a
// small page that hands its whole address (fragment included, which never reaches a server) back
// to the listener, which emits it as "oauth://url" and closes. `cancel` closes it sooner.

#include <memory>
#include <string>
#include <string_view>

#include "app/addons/addon.hpp"

namespace app {

// The page the browser is shown: it posts its own address back, then shows `response` as text.
std::string oauth_redirect_page(std::string_view response, std::string_view nonce);

}  // namespace app
