#pragma once

// An HTML or file answer of the hub's page routes, before it becomes an HTTP response.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hub {

inline constexpr std::string_view html_content_type = "text/html; charset=utf-8";
inline constexpr std::string_view plain_text_content_type = "text/plain; charset=utf-8";

struct PageReply {
  std::uint16_t status = 200;
  std::string_view content_type;
  std::optional<std::string_view> cache_control;  // no Cache-Control header when none
  std::string body;
};

}  // namespace hub
