// The page's engine settings go into the environment, and a setting the environment already has is
// left as it is.

#include "app/base/engine_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace app {
namespace {

std::optional<std::string> env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(EngineSettings, AreSetWhereTheEnvironmentHasNoneAndAGivenOneIsKept) {
  const auto& settings = page_engine_settings();
  ASSERT_FALSE(settings.empty());
  struct Case {
    const char* what;
    std::optional<std::string> given;  // for the first setting, before they are set
  };
  const Case cases[] = {{"none given", std::nullopt}, {"one given", "7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, value] : settings) ::unsetenv(std::string(name).c_str());
    const std::string first(settings.front().first);
    if (c.given) ::setenv(first.c_str(), c.given->c_str(), 1);
    set_page_engine_settings();
    for (const auto& [name, value] : settings) {
      const bool given = c.given && name == settings.front().first;
      EXPECT_EQ(env(name), given ? *c.given : std::string(value)) << name;
    }
  }
  for (const auto& [name, value] : settings) ::unsetenv(std::string(name).c_str());
}

}  // namespace
}  // namespace app
