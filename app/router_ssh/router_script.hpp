#pragma once

// The scripts the router commands feed to "sh -s". The shell runs a script line by line as it
// arrives, so a connection cut in the middle would run its first part alone. Each script's whole
// body is therefore one function, called on the script's last line: until that line has arrived
// the shell has only read a definition, and a cut script runs nothing at all.

#include <string>
#include <string_view>

namespace app::router_ssh {

// `name() {`, then `body` (whole lines, each ended by a line feed), `}`, and `name` as the last
// line.
std::string whole_script(std::string_view name, std::string_view body);

}  // namespace app::router_ssh
