// Fuzz target: what a LinkTap gateway may send the hub, as a status push body and as the reply to
// a command, through the readers and the copies and writes the hub then makes of the values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hub/core/text.hpp"
#include "hub/valves/linktap_protocol.hpp"
#include "hub/valves/linktap_push_body.hpp"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void touched(const nlohmann::json& value) {
  const nlohmann::json copy = value;
  require(copy == value);
  (void)copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  for (const auto& status : hub::read_dev_stats(body)) {
    touched(status);
    if (const auto id = status.find("dev_id"); id != status.end() && id->is_string()) {
      // Characters, not bytes: an id of wider characters takes more than 16 bytes.
      require(hub::char_count(hub::normalize_dev_id(id->get_ref<const std::string&>())) <= 16);
    }
    if (const auto watering = status.find("is_watering"); watering != status.end()) {
      (void)hub::gateway_flag(*watering);
    }
  }

  // The same bytes as the body of a command's reply, and as a whole reply.
  for (const std::string& reply : {"HTTP/1.1 200 OK\r\n\r\n" + std::string(body), std::string(body)}) {
    const auto read = hub::read_gateway_reply(reply);
    require(read.ok != read.error.has_value());
    if (read.ok || read.ret) {
      touched(read.json);
      (void)hub::read_is_watering(read.json);
      (void)hub::volume_unit_of_reply(read);
    }
  }
  return 0;
}
