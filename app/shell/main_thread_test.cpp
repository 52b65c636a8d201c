#include "app/shell/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace app {
namespace {

TEST(MainThread, JobsFromOtherThreadsRunOnTheLoopInTheOrderQueuedWithWhatTheyCarry) {
  constexpr std::size_t threads = 4, per_thread = 50, jobs = threads * per_thread;
  const auto main_id = std::this_thread::get_id();
  // Written only on the main thread, by the jobs.
  std::vector<std::string> ran;
  bool elsewhere = false;
  std::vector<std::thread> posters;
  for (std::size_t t = 0; t < threads; ++t) {
    posters.emplace_back([&, t] {
      for (std::size_t i = 0; i < per_thread; ++i) {
        // Made on this thread, read on the main one: the hand-over must carry it whole.
        std::string text = std::to_string(t) + ":" + std::to_string(i) + std::string(64, 'x');
        post_to_main([&, text = std::move(text)] {
          elsewhere = elsewhere || std::this_thread::get_id() != main_id;
          ran.push_back(text.substr(0, text.find('x')));
        });
      }
    });
  }
  // The loop runs the jobs while the threads still queue more.
  while (ran.size() < jobs) g_main_context_iteration(nullptr, TRUE);
  for (auto& p : posters) p.join();
  // Queued from the main thread itself, it runs later, never inside the call.
  post_to_main([&] { ran.push_back("main"); });
  EXPECT_EQ(ran.size(), jobs);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(elsewhere);
  ASSERT_EQ(ran.size(), jobs + 1);
  EXPECT_EQ(ran.back(), "main");
  // Each thread's jobs in the order it queued them.
  std::vector<std::size_t> next(threads, 0);
  for (std::size_t k = 0; k + 1 < ran.size(); ++k) {
    const auto t = std::stoul(ran[k]);
    EXPECT_EQ(ran[k], std::to_string(t) + ":" + std::to_string(next[t])) << k;
    ++next[t];
  }
}

}  // namespace
}  // namespace app
