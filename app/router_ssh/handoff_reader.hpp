#pragma once

// The settings hand-off reader (handoff_reader.sh beside this file), which the flash runs on the
// router to pack the router's settings into the archive the new system starts from. The app
// carries its exact bytes and refuses to run them unless they hash to the pinned digest, which the
// front end holds too (app/web/base/handoff_reader_pin.ts); scripts/pin-handoff-reader writes both
// pins after a change to the script.

#include <string_view>

namespace app::router_ssh {

// The script, byte for byte as handoff_reader.sh holds it.
extern const std::string_view HANDOFF_READER;

// SHA-256 of HANDOFF_READER as 64 lower-case hex digits.
inline constexpr std::string_view HANDOFF_READER_SHA256 =
    "014a130bca4c97e0eff8f4d747e7375ff67ad2ea98cc749de4231598bd22460e";

}  // namespace app::router_ssh
