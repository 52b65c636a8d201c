/*
 * Checks the bridge's text handling without a web view: which messages are accepted, how a
 * delivery is quoted, and what the finished page script contains. The scripts are compared as text
 * and not run.
 */
#include "app/shell/page_bridge.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(PageBridge, ReadsOnlyMessagesWithACommandName) {
  auto m = read_bridge_message(R"({"command":"echo","args":{"a":1}})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->command, "echo");
  EXPECT_EQ(m->args, (nlohmann::json{{"a", 1}}));
  EXPECT_EQ(read_bridge_message(R"({"command":"x"})")->args, nlohmann::json::object());
  EXPECT_EQ(read_bridge_message(R"({"command":"x"})")->token, "");
  EXPECT_EQ(read_bridge_message(R"({"token":"t1","command":"x"})")->token, "t1");
  auto a = new_bridge_token(), b = new_bridge_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  // Each text fails at a different point: no JSON, an array, a command that is a number, no
  // command at all, broken JSON, and a bare string.
  for (auto bad : {"", "[]", "{\"command\":3}", "{\"args\":{}}", "not json", "\"echo\""}) {
    EXPECT_FALSE(read_bridge_message(bad)) << bad;
  }
}

TEST(PageBridge, DeliversTheMessageAsJsonText) {
  EXPECT_EQ(
      deliver_script(7, {{"a", "</script>\u2028"}}),
      "window.__OVIK_DELIVER__ && window.__OVIK_DELIVER__(7, JSON.parse(\"{\\\"a\\\":\\\"</script>\u2028\\\"}\"));");
}

TEST(PageBridge, GuardsOnTheAppsOriginAndRunsTheAddonsInside) {
  auto script = page_bridge_script("window.addonRan = 1;", "0123abcd");
  EXPECT_NE(script.find("const token = \"0123abcd\";"), std::string::npos);
  EXPECT_NE(script.find("!== \"app://localhost\") return;"), std::string::npos);
  EXPECT_NE(script.find("handlers[\"ovik\"]"), std::string::npos);
  auto addon = script.find("window.addonRan = 1;");
  ASSERT_NE(addon, std::string::npos);
  EXPECT_GT(addon, script.find("define('__OVIK_DESKTOP__', true);"));
  // The add-on text and the token used here hold no @, so one left over would be a marker that was
  // not replaced.
  EXPECT_EQ(script.find('@'), std::string::npos);
}

}  // namespace
}  // namespace app
