#pragma once

// The live records behind the context's `live` mutex.

#include <optional>

namespace hub {

// The anchor watch and security zone as the cloud last sent them. Placeholder until the
// position subsystem lands: it gives the settings their members.
struct WatchSettings {};

struct LiveState {
  std::optional<WatchSettings> watch_settings;  // none until the cloud sends them

  // --- Position subsystem: the latest live position, the per-device fix records with their
  // watch streaks and the other live records of the position, router and valve parts go here.
  // All of them start empty.
};

}  // namespace hub
