/*
 * Runs state_base_dir against a table of environment settings, then checks the folder that
 * product_dir joins under a base. Each row sets or unsets both variables itself, so no row depends
 * on the one before it.
 */
#include "hub/core/state_dirs.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

namespace hub {
namespace {

struct EnvCase {
  const char* state_dir;     // nullptr: unset
  const char* program_data;  // nullptr: unset
  const char* base;
};

TEST(StateDirs, BaseFromEnvironmentInOrder) {
  const EnvCase cases[] = {
      {"  /srv/hubstate \t", "/pd", "/srv/hubstate"},
      {"hubstate", "/pd", "/pd"},
      {"   ", "/pd", "/pd"},
      {"/bad\xFF", "/pd", "/pd"},
      {nullptr, "relative pd ", "relative pd "},  // taken as it stands
      {nullptr, "", "/var/lib/ovik"},
      {nullptr, nullptr, "/var/lib/ovik"},
  };
  for (const auto& c : cases) {
    // The last argument, 1, lets setenv replace the value an earlier row left; with 0 the old one
    // would stay.
    c.state_dir ? ::setenv("SW_HUB_STATE_DIR", c.state_dir, 1) : ::unsetenv("SW_HUB_STATE_DIR");
    c.program_data ? ::setenv("ProgramData", c.program_data, 1) : ::unsetenv("ProgramData");
    EXPECT_EQ(state_base_dir(), std::filesystem::path(c.base)) << (c.state_dir ? c.state_dir : "(unset)");
  }
  ::unsetenv("SW_HUB_STATE_DIR");
  ::unsetenv("ProgramData");
  EXPECT_EQ(product_dir("/var/lib/ovik"), std::filesystem::path("/var/lib/ovik/Saltwhistler"));
}

}  // namespace
}  // namespace hub
