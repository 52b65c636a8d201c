/*
 * Wraps a shell body in a function definition followed by its call.
 */
#include "app/router_ssh/router_script.hpp"

namespace app::router_ssh {

std::string whole_script(std::string_view name, std::string_view body) {
  std::string script;
  // The 8 counts the fixed text: 5 for the opening, 2 for the brace line, 1 for the last line
  // feed.
  script.reserve(2 * name.size() + body.size() + 8);
  script.append(name).append("() {\n").append(body);
  if (!body.empty() && !body.ends_with('\n')) script += '\n';
  script.append("}\n").append(name).append("\n");
  return script;
}

}  // namespace app::router_ssh
