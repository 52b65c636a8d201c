#pragma once

#include <string>
#include <string_view>

namespace app::native {

// Bytes read as UTF-8, each invalid sequence becoming one U+FFFD (the WHATWG decoder's rule).
std::string to_valid_utf8(std::string_view bytes);

// The same, with ASCII white space trimmed at both ends.
std::string trimmed_utf8(std::string_view bytes);

}  // namespace app::native
