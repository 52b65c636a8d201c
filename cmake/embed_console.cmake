# cmake -DHTML=<page.html> -DJS=<script.js> -DOUT=<generated.cpp> -P embed_console.cmake
# Puts the console script into its page (the page is served as one document) and writes the
# result as a byte array, so the page is edited as plain HTML and JavaScript files.
file(READ "${HTML}" page)
file(READ "${JS}" script)
set(placeholder "<script src=\"console.js\"></script>")
string(FIND "${page}" "${placeholder}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${HTML} has no ${placeholder} line to replace")
endif()
string(TOLOWER "${script}" script_lower)
string(FIND "${script_lower}" "</script" closes)
if(NOT closes EQUAL -1)
  message(FATAL_ERROR "${JS} must not contain </script")
endif()
string(REPLACE "${placeholder}" "<script>\n${script}</script>" page "${page}")

file(WRITE "${OUT}.page" "${page}")
file(READ "${OUT}.page" hex HEX)
file(REMOVE "${OUT}.page")
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n  " bytes "${bytes}")

file(WRITE "${OUT}.new" "// Generated from hub/api/console/console.html and console.js; do not edit.
#include \"hub/api/console_page.hpp\"

namespace hub {
namespace {
const unsigned char console_bytes[${size}] = {
  ${bytes}
};
}  // namespace

std::string_view console_page_html() {
  return {reinterpret_cast<const char*>(console_bytes), sizeof console_bytes};
}

}  // namespace hub
")
# Rewrite only on change, so an untouched page does not rebuild the library.
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
