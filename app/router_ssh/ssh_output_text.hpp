#pragma once

// The text of what a router prints: its bytes read as UTF-8, whatever they are.

#include <string>
#include <string_view>

namespace app::router_ssh {

// `bytes` as UTF-8, each maximal invalid or incomplete subsequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace app::router_ssh
