#include "app/addons/http_addon.hpp"

#include <gtest/gtest.h>
#include <boost/asio/post.hpp>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "app/addons/addon_registry.hpp"
#include "app/addons/app_addons.hpp"
#include "testing/asset_fixture.hpp"
#include "testing/release_host.hpp"
#include "testing/test_waits.hpp"

namespace app {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The page's side of the fetch commands, through the permission gate as the app's own page.
class HttpFetch : public ::testing::Test {
 protected:
  testing_support::ReleaseHost host;
  testing_support::AssetFixture assets{{{"/index.html", "x"}}};
  AppContext context = build_app_context(assets.provider());
  AppRuntime runtime{2, 4};
  // Built from the context and the runtime, so it must stay declared after both: members are
  // constructed in the order they are declared.
  AddonHost addon_host{context, runtime, nullptr, nullptr};
  AddonRegistry registry;
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Answer> sent;  // the answers of fetch_send, as they come

  void SetUp() override {
    ASSERT_TRUE(host.ready());
    registry.guard_with(context.command_permissions);
    ASSERT_TRUE(registry.add(make_http_addon(), addon_host));
  }

  // Blocks until the command answers, with no time limit. The promise sits on this stack frame and
  // is captured by reference, so the frame has to outlive the answer.
  Answer call(std::string command, json args) {
    std::promise<Answer> answer;
    registry.dispatch(NativeCall{"plugin:http|" + command, std::move(args), nullptr,
                                 [&](Answer a) { answer.set_value(std::move(a)); }},
                      CallSource{"main", "main", "app://localhost/index.html"});
    return answer.get_future().get();
  }

  // Prepares a GET of `url` and sends it; its answer lands in `sent`. The request's id.
  std::uint64_t fetch(const std::string& url) {
    auto rid = call("fetch", {{"clientConfig", {{"url", url}, {"method", "GET"}}}});
    EXPECT_TRUE(rid) << rid.error();
    // Sent without waiting, since a stalled request would block here and a test could never go on
    // to cancel it.
    registry.dispatch(NativeCall{"plugin:http|fetch_send", json{{"rid", *rid}}, nullptr,
                                 [this](Answer a) {
                                   const std::lock_guard lock(mutex);
                                   sent.push_back(std::move(a));
                                   arrived.notify_all();
                                 }},
                      CallSource{"main", "main", "app://localhost/index.html"});
    return rid->get<std::uint64_t>();
  }

  bool wait_for_sent(std::size_t n) {
    std::unique_lock lock(mutex);
    // The condition is tested before sleeping, so answers that came before this call count too.
    return arrived.wait_for(lock, 60s, [&] { return sent.size() >= n; });
  }
};

TEST_F(HttpFetch, AnsweredRequestsGiveTheirStatusAndBody) {
  host.put("/files/a.txt", "hello");
  fetch("https://127.0.0.1:18472/files/a.txt");
  ASSERT_TRUE(wait_for_sent(1));
  const std::lock_guard lock(mutex);
  ASSERT_TRUE(sent[0]) << sent[0].error();
  EXPECT_EQ((*sent[0])["status"], 200);
  EXPECT_EQ((*sent[0])["url"], "https://127.0.0.1:18472/files/a.txt");
  // Holding the mutex here cannot deadlock: this answer goes to the promise in `call`, not to
  // `sent`.
  EXPECT_EQ(call("fetch_read_body", {{"rid", (*sent[0])["rid"]}}), Answer("hello"));
}

TEST_F(HttpFetch, RequestsThatHangHoldNoThreadAndACancelEndsThemAtOnce) {
  host.put("/files/slow", std::string(800, 's'));
  host.put("/files/slow.stall", "");  // half the body comes, then nothing for minutes
  // More hanging requests than the blocking pool has threads.
  std::vector<std::uint64_t> rids;
  for (int i = 0; i < 8; ++i) rids.push_back(fetch("https://127.0.0.1:18472/files/slow"));
  ASSERT_TRUE(testing_support::eventually(
      [&] {
        const auto log = host.requests();
        std::size_t n = 0;
        // The newline ends the path, so a longer one such as /files/slow.stall is not counted.
        for (auto at = log.find("GET /files/slow\n"); at != std::string::npos;
             at = log.find("GET /files/slow\n", at + 1))
          ++n;
        return n == rids.size();
      },
      60s));
  // What else waits for the pool (a notification, the updater) still gets a thread.
  std::promise<void> ran;
  boost::asio::post(runtime.blocking(), [&] { ran.set_value(); });
  // If each stalled send kept a pool thread, this task would stay queued and the wait would time
  // out.
  EXPECT_EQ(ran.get_future().wait_for(30s), std::future_status::ready);

  // Each cancel gives two answers: its own null here, and the error that ends the pending send,
  // which lands in `sent`.
  for (auto rid : rids) EXPECT_EQ(call("fetch_cancel", {{"rid", rid}}), Answer(nullptr));
  ASSERT_TRUE(wait_for_sent(rids.size()));
  const std::lock_guard lock(mutex);
  for (const auto& answer : sent) {
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Request cancelled");
  }
}

}  // namespace
}  // namespace app
