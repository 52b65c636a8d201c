#pragma once

// What a LinkTap gateway's status push carries, read without any I/O so that the fuzz target
// takes the same road as the hub.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace hub {

// The status objects a push body carries: the elements of its "dev_stat" array, or the body
// itself when it names a "dev_id"; an HTML page is read from its first "{" to its last "}".
// Empty for anything else, a body nested deeper than any gateway sends included.
std::vector<nlohmann::json> read_dev_stats(std::string_view body);

}  // namespace hub
