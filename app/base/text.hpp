#pragma once

// Text helpers every part of the app shares.

#include <string>
#include <string_view>

namespace app {

// `bytes` read as UTF-8, each maximal invalid sequence replaced by one U+FFFD (the way a browser's
// decoder does it), so the result is always valid UTF-8.
std::string utf8_lossy(std::string_view bytes);

// Percent-decoding: "%" and two hexadecimal digits give one byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

// ASCII lower case; other bytes unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace app
