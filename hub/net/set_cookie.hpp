#pragma once

// What a device's Set-Cookie answers hold, as the sign-ins that keep a session read them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hub {

// The name=value part of each Set-Cookie value, in order: values with bytes outside printable
// ASCII (tab aside) and values empty before their first ";" are skipped.
std::vector<std::string> set_cookie_pairs(std::span<const std::string_view> set_cookie_values);

}  // namespace hub
