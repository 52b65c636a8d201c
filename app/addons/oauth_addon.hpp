#pragma once

// The sign-in redirect listener ("plugin:oauth|…"): `start` listens on 127.0.0.1 on the first
// free port of those given and answers it; the browser that a sign-in sends back there gets a
// small page that hands its whole address (fragment included, which never reaches a server) back
// to the listener, which emits it as "oauth://url". Any program on this computer can reach the
// port, so no one of them can end the attempt or hold the port shut: with the attempt's `state`
// given, an address without it is answered and ignored and the listener stays until the one that
// carries it (then it closes); without one, every address is emitted for the page to judge. Each
// connection is served on its own, one that sends no head soon is closed, and the oldest goes when
// too many are open. `cancel` ends the listener at the attempt's end.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/addons/addon.hpp"

namespace app {

// The page the browser is shown: it posts its own address back, then shows `response` as text.
std::string oauth_redirect_page(std::string_view response, std::string_view nonce);

// The value of `name` in a redirected address as the page reads it: from the fragment first, then
// the query, each read as form data; none when neither has it.
std::optional<std::string> oauth_redirect_param(std::string_view url, std::string_view name);

}  // namespace app
