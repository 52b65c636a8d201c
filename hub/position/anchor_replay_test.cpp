// Replays one recorded night of a boat's position device (at anchor, swinging, dragging, motoring
// off and anchoring again; see testdata/make_anchor_track.py) through the watch evaluation and
// compares everything it logs and reports with the transcript worked out from the track's design.

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/core/numbers.hpp"
#include "hub/position/watch_evaluation.hpp"
#include "testing/build_paths.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

constexpr std::string_view device = "ovi_gps_replay";
constexpr std::int64_t start_ms = 1'780'000'000'000;
// A fix is timed by its own index, ten seconds to the step, and not by its line, so comments and
// settings lines take up no time.
constexpr std::int64_t step_ms = 10'000;

// Keeps empty parts: "a,,b" gives three, the middle one empty. Blank columns must stay in place,
// or the values after them would shift.
std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    const auto at = text.find(sep, from);
    // After the last separator `at` is npos and the length is far too large; substr cuts it off at
    // the end of the text.
    parts.emplace_back(text.substr(from, at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

std::string params_text(const ReportParams& params) {
  std::string out;
  for (const auto& [name, value] : params) out += " " + name + "=" + value;
  return out;
}

// One live state is carried through the whole track, so every line depends on those before it.
// Settings lines take effect where they stand between the fixes.
std::string replay(const std::string& track) {
  PositionLiveState live;
  std::string transcript;
  std::optional<std::string> mode;
  std::istringstream lines(track);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.starts_with("settings,")) {
      // Skips the nine characters of "settings,"; the rest is one JSON object whose own commas
      // must not be split.
      const auto read = parse_anchor_settings(nlohmann::json::parse(line.substr(9)));
      if (const auto text = replace_watch_settings(live, read)) transcript += "settings log " + *text + "\n";
      continue;
    }
    const auto f = split(line, ',');
    EXPECT_EQ(f.size(), 7u) << line;
    // EXPECT does not stop the run, so a short line must be skipped before f[6] is read.
    if (f.size() != 7) continue;
    const auto index = parse_integer<std::int64_t>(f[0]).value_or(-1);
    NmeaFix fix;
    fix.lat = parse_float(f[1]).value_or(0);
    fix.lon = parse_float(f[2]).value_or(0);
    // Speed and quality values stay unset when they cannot be read, where a position falls back to
    // 0.
    fix.sogKn = parse_float(f[3]);
    fix.hdop = parse_float(f[4]);
    fix.acc = parse_float(f[5]);
    fix.sats = parse_integer<std::uint32_t>(f[6]);

    const auto out = record_position_fix(live, device, fix, start_ms + index * step_ms, false);
    const std::string at = "#" + f[0] + " ";
    EXPECT_EQ(live.live_fix->device_id, device);
    // The mode is written only on a change. It starts unset, so the first fix always writes one.
    if (live.live_fix->mode != mode) {
      mode = live.live_fix->mode;
      transcript += at + "mode " + *mode + "\n";
    }
    // The order of these lines is part of the transcript: passage, sample, then events, each
    // event's log line before its report.
    if (out.underway_log_text) transcript += at + "log " + *out.underway_log_text + "\n";
    if (out.sample_params) transcript += at + "report gps.measurement" + params_text(*out.sample_params) + "\n";
    for (const auto& e : out.events) {
      transcript += at + "log " + e.log_text + "\n";
      transcript += at + "report " + e.event + params_text(e.params) + "\n";
    }
  }
  return transcript;
}

TEST(AnchorReplay, NightAtAnchorDragAndPassage) {
  const std::filesystem::path dir = testing_support::testdata_dir();
  const std::string track = testing_support::read_file(dir / "anchor_track.csv");
  const std::string expected = testing_support::read_file(dir / "anchor_track.expected");
  // Two empty files would match each other, so both are checked first.
  ASSERT_FALSE(track.empty());
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(replay(track), expected);
}

}  // namespace
}  // namespace hub
