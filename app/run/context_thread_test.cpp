/*
 * Covers three endings of `build_context_on_thread`: a context, a builder that throws, and a
 * thread that never starts. The builders write to the test's locals by reference, which works
 * without a lock because the call joins the thread before it returns.
 */
#include "app/run/context_thread.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "testing/asset_fixture.hpp"

namespace app {
namespace {

TEST(ContextThread, BuildsTheContextOnAThreadWithAnEightMebibyteStack) {
  testing_support::AssetFixture assets({{"/index.html", "x"}});
  std::size_t stack = 0;
  pthread_t builder_thread{};
  auto context = build_context_on_thread(assets.tables(), [&](AssetProvider provider) {
    pthread_attr_t attr;
    // Reads the attributes of the thread as it runs, so the check is on the stack it got, not on
    // the size asked for.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    builder_thread = pthread_self();
    return build_app_context(std::move(provider));
  });
  ASSERT_TRUE(context) << context.error();
  // At least 8 MiB rather than exactly, since the system may round a stack size up.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_FALSE(pthread_equal(builder_thread, pthread_self()));
  EXPECT_EQ(context->assets.list().size(), 1u);
}

TEST(ContextThread, AFailingBuilderGivesItsReportAndTheLine) {
  testing_support::AssetFixture assets({{"/index.html", "x"}});
  auto context = build_context_on_thread(assets.tables(), [](AssetProvider) -> AppContext {
    throw std::runtime_error("the version 1.0 is not a semantic version");
  });
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error(),
            "app: the context thread stopped: the version 1.0 is not a semantic version\n"
            "app: creating the app context failed\n");
}

// Half the largest `size_t`, about 9.2 * 10^18 bytes on a 64-bit system, is more than can be
// mapped, so the failure comes before the builder is called.
TEST(ContextThread, AThreadTheSystemRefusesIsReportedWithItsError) {
  testing_support::AssetFixture assets({{"/index.html", "x"}});
  bool ran = false;
  auto context = build_context_on_thread(
      assets.tables(),
      [&](AssetProvider p) {
        ran = true;
        return build_app_context(std::move(p));
      },
      std::numeric_limits<std::size_t>::max() / 2);
  ASSERT_FALSE(context);
  EXPECT_TRUE(context.error().starts_with("unable to create thread with 8MiB stack: ")) << context.error();
  // Longer than the same line with no reason in it, so the system's error text must be present,
  // whatever its wording.
  EXPECT_GT(context.error().size(), std::string("unable to create thread with 8MiB stack: \n").size());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace app
