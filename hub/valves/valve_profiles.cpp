#include "hub/valves/valve_profiles.hpp"

#include "hub/core/text.hpp"

namespace hub {

std::optional<std::map<std::string, CloudValveProfile>> read_valve_profiles(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto linktap = answer.find("linktap");
  if (linktap == answer.end()) return std::nullopt;
  std::map<std::string, CloudValveProfile> profiles;
  if (!linktap->is_object()) return profiles;
  const auto list = linktap->find("profiles");
  if (list == linktap->end() || !list->is_object()) return profiles;
  // nlohmann's object keeps its members in ascending byte order of their names, so a later name
  // that comes out the same after trimming and cutting replaces the earlier, as wanted.
  for (const auto& [name, value] : list->items()) {
    CloudValveProfile profile;
    if (value.is_object()) {
      if (const auto d = value.find("durationSecs");
          d != value.end() && (d->is_number_unsigned() || (d->is_number_integer() && d->get<std::int64_t>() >= 0))) {
        profile.durationSecs = d->get<std::uint64_t>();
      }
      if (const auto v = value.find("volumeCapL"); v != value.end() && v->is_number()) {
        profile.volumeCapL = v->get<double>();
      }
      if (const auto a = value.find("autoRestart"); a != value.end() && a->is_boolean()) {
        profile.autoRestart = a->get<bool>();
      }
    }
    profiles[std::string(truncate_chars(trim_unicode(name), valve_id_max_chars))] = profile;
  }
  return profiles;
}

}  // namespace hub
