#include "app/run/app_setup.hpp"

#include <gtest/gtest.h>

#include "app/run/run_app.hpp"

namespace app {
namespace {

// A running app that records what the hook adds, and refuses the add-on named `refuse`.
class FakeApp : public RunningApp {
 public:
  explicit FakeApp(std::string refuse = "") : refuse_(std::move(refuse)) {}
  std::vector<std::string> added;
  AppRuntime run_time{1, 1};

  AppHandlePtr handle() override { return nullptr; }
  AppRuntime& runtime() override { return run_time; }
  std::expected<void, std::string> add_addon(std::unique_ptr<Addon> addon) override {
    if (addon->name() == refuse_) return std::unexpected("the add-on " + addon->name() + " could not start: refused");
    added.push_back(addon->name());
    return {};
  }

 private:
  std::string refuse_;
};

TEST(AppSetup, AddsTheUpdaterThenTheProcessAddon) {
  FakeApp app;
  EXPECT_TRUE(app_setup(app));
  EXPECT_EQ(app.added, (std::vector<std::string>{"updater", "process"}));
}

TEST(AppSetup, AFailingAddonEndsTheHookWithItsErrorAndNothingAfterItRuns) {
  FakeApp no_updater("updater");
  auto result = app_setup(no_updater);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the add-on updater could not start: refused");
  EXPECT_TRUE(no_updater.added.empty());

  FakeApp no_process("process");
  result = app_setup(no_process);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the add-on process could not start: refused");
  EXPECT_EQ(no_process.added, (std::vector<std::string>{"updater"}));
}

TEST(RunApp, RegistersTheBuilderAddonsInTheirOrder) {
  std::vector<std::string> names;
  for (const auto& addon : builder_addons()) names.push_back(addon->name());
  EXPECT_EQ(names, (std::vector<std::string>{"oauth", "shell", "http", "notification", "os"}));
}

}  // namespace
}  // namespace app
