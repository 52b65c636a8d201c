#pragma once

// The console: the hub's own small management page, built into the program.

#include <string_view>

#include "hub/api/page_reply.hpp"

namespace hub {

// The page as one document: markup, style and script (generated at build time from
// hub/api/console/console.html and console.js).
std::string_view console_page_html();

// GET /console: always the page, whatever is installed or turned off.
PageReply route_console();

}  // namespace hub
