// The page's engine settings are in the environment only while the page's process starts, and a
// setting the environment already has is left as it is.

#include "app/shell/engine_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace app {
namespace {

std::optional<std::string> env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(EngineSettings, AreThereOnlyWhileThePageProcessStartsAndAGivenOneIsKept) {
  const auto& settings = page_engine_settings();
  ASSERT_FALSE(settings.empty());
  struct Case {
    const char* what;
    std::optional<std::string> given;  // for the first setting, before the start
  };
  const Case cases[] = {{"none given", std::nullopt}, {"one given", "7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string first(settings.front().first);
    if (c.given) ::setenv(first.c_str(), c.given->c_str(), 1);
    std::map<std::string, std::optional<std::string>> during;
    with_page_engine_settings([&] {
      for (const auto& [name, value] : settings) during[std::string(name)] = env(name);
    });
    for (const auto& [name, value] : settings) {
      const bool given = c.given && name == settings.front().first;
      EXPECT_EQ(during[std::string(name)], given ? *c.given : std::string(value)) << name;
      EXPECT_EQ(env(name), given ? c.given : std::nullopt) << name;
    }
    ::unsetenv(first.c_str());
  }
}

}  // namespace
}  // namespace app
