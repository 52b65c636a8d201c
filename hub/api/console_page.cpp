/*
 * Answers with status 200 and an owned copy of the built-in markup.
 */
#include "hub/api/console_page.hpp"

namespace hub {

PageReply route_console() {
  return PageReply{200, html_content_type, std::nullopt, std::string(console_page_html())};
}

}  // namespace hub
