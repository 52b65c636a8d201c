#pragma once

// Reading application/x-www-form-urlencoded text as browsers read it (the WHATWG URL standard's
// parser): pairs split at "&", name and value at the first "=", "+" as a space, valid percent
// escapes decoded and invalid ones kept as written, and the bytes read as UTF-8 with every
// invalid sequence replaced by U+FFFD. A sensor's webhook query, the URLs a sensor carries and an
// OAuth redirect are all read so.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

std::string form_urldecode(std::string_view text);

// Every non-empty piece between "&", in order; a piece without "=" has an empty value.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view text);

}  // namespace common
