#pragma once

// A router's answer body as JSON, before the router reading rules look at it.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace hub {

// A router's answer body read as JSON. An integer written -0 keeps its sign (it is read as -0.0;
// the JSON library would make it 0, and a position of -0° 30' would then lie north of the
// equator). A body that is not JSON fails with "error decoding response body: " and the reader's
// description of the fault.
std::expected<nlohmann::json, std::string> parse_router_json(std::string_view body);

}  // namespace hub
