/*
 * Reads the system clock as whole Unix milliseconds, turning a time before 1970 into 0.
 */
#include "hub/core/core_context.hpp"

namespace hub {

std::int64_t system_wall_ms() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

}  // namespace hub
