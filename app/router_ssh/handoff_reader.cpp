/*
 * Defines the script text from the constant of an included header.
 */
#include "app/router_ssh/handoff_reader.hpp"

#include "app/router_ssh/handoff_reader_text.hpp"

namespace app::router_ssh {

const std::string_view HANDOFF_READER = handoff_reader_text;

}  // namespace app::router_ssh
