#pragma once

// The shell add-on ("plugin:shell|…"): `open` hands a web, mail or phone address to the desktop's
// default handler. Its other commands (running programs) are not offered.

#include <memory>
#include <string>
#include <string_view>

#include "app/addons/addon.hpp"

namespace app {

// The open rule: the text must match this expression.
inline constexpr std::string_view shell_open_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// Nothing when `path` may be opened, else the refusal sentence.
std::optional<std::string> shell_open_refusal(std::string_view path);

}  // namespace app
