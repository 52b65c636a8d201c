/*
 * Runs `app_setup` against a fake app and looks at what it leaves behind: the add-on names in the
 * order accepted, and a real listener on port 3030. The receiver runs detached on the fake's own
 * run time and reports into `events`, so a test has to wait for its answer and its event. The port
 * is fixed, so another program listening there makes these tests fail.
 */
#include "app/run/app_setup.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/run/run_app.hpp"
#include "testing/loopback_http.hpp"
#include "testing/recording_app_handle.hpp"

namespace app {
namespace {

// A running app that records what the hook adds, and refuses the add-on named `refuse`.
class FakeApp : public RunningApp {
 public:
  explicit FakeApp(std::string refuse = "") : refuse_(std::move(refuse)) {}
  std::vector<std::string> added;
  std::shared_ptr<testing_support::RecordingAppHandle> events = std::make_shared<testing_support::RecordingAppHandle>();
  // Declared after `events`, so it is destroyed first and the recorder is still there while the
  // run time goes down.
  AppRuntime run_time{1, 1};

  AppHandlePtr handle() override { return events; }
  AppRuntime& runtime() override { return run_time; }
  std::expected<void, std::string> add_addon(std::unique_ptr<Addon> addon) override {
    // The refusal comes before the name is recorded, so `added` holds accepted add-ons only:
    // refusing "process" leaves {"updater"}.
    if (addon->name() == refuse_) return std::unexpected("the add-on " + addon->name() + " could not start: refused");
    added.push_back(addon->name());
    return {};
  }

 private:
  std::string refuse_;
};

const std::string flood_request =
    "POST /api/webhook/flood HTTP/1.1\r\nHost: 127.0.0.1:3030\r\nContent-Length: 0\r\n"
    "Connection: close\r\n\r\n";

// Whether the webhook receiver answers on 127.0.0.1:3030; it starts on the run time, so the first
// tries may come before it listens.
bool receiver_answers() {
  // 200 tries with 25 ms after each failed one give the receiver about 5 seconds, besides the time
  // the exchanges take.
  for (int i = 0; i < 200; ++i) {
    // The first reply settles the answer, even if its status is not 200; only an exchange without
    // a reply is tried again.
    if (auto reply = testing_support::loopback_http_exchange(3030, flood_request))
      return reply->starts_with("HTTP/1.1 200");
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

TEST(AppSetup, AddsTheUpdaterThenTheProcessAddonThenStartsTheWebhookReceiver) {
  FakeApp app;
  EXPECT_TRUE(app_setup(app));
  EXPECT_EQ(app.added, (std::vector<std::string>{"updater", "process"}));
  ASSERT_TRUE(receiver_answers());
  // An ASSERT, because without an event the index below would read past the end.
  ASSERT_TRUE(app.events->wait_until([](const auto& e) { return !e.empty(); }, std::chrono::seconds(30)));
  EXPECT_EQ(app.events->events()[0].name, "flood-alarm");
}

TEST(AppSetup, APortAlreadyTakenCostsOnlyTheReceiver) {
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  // Like the receiver's own socket; a connection of an earlier test may still linger on the port.
  int on = 1;
  ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(3030);
  at.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  // On Linux two sockets with SO_REUSEADDR can share a port while neither listens, so the holder
  // must listen, not just bind, before the hook runs.
  ASSERT_EQ(::listen(holder, 1), 0);
  FakeApp app;
  EXPECT_TRUE(app_setup(app));
  EXPECT_EQ(app.added, (std::vector<std::string>{"updater", "process"}));
  ::close(holder);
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
  // The updater accepted before the failure stays: the hook stops at the error and takes nothing
  // back.
  EXPECT_EQ(no_process.added, (std::vector<std::string>{"updater"}));

  // Neither started the webhook receiver.
  EXPECT_EQ(testing_support::connect_loopback(3030), -1);
}

// The names are compared as a whole list, so two add-ons changing places fail the test as surely
// as a missing one.
TEST(RunApp, RegistersTheBuilderAddonsInTheirOrder) {
  std::vector<std::string> names;
  for (const auto& addon : builder_addons()) names.push_back(addon->name());
  EXPECT_EQ(names, (std::vector<std::string>{"oauth", "shell", "http", "notification", "os"}));
}

}  // namespace
}  // namespace app
