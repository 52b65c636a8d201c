// Every test of this program runs with a private, empty install root: the build's root gets a
// tmpfs of its own in a mount namespace of this process, before any test (or thread) starts. A
// build whose root is the machine's own ("/") mounts nothing, and the tests that install or remove
// skip.

#include <gtest/gtest.h>
#include <sys/statfs.h>

#include <filesystem>

#include "app/native/built_in_settings.hpp"
#include "app/native/hub_paths.hpp"
#include "testing/private_root.hpp"
#include "testing/test_install_root.hpp"

namespace app::native {
namespace {

const bool entered = [] {
  if (!testing_support::install_root_is_private(hub_install_root())) return false;
  testing_support::enter_private_root(std::string(hub_install_root()));
  return true;
}();

TEST(PrivateInstallRoot, IsAnEmptyTmpfsOfThisProcess) {
  if (!entered) GTEST_SKIP() << "this build installs below the machine's root";
  struct statfs fs {};
  ASSERT_EQ(::statfs(std::string(hub_install_root()).c_str(), &fs), 0);
  EXPECT_EQ(fs.f_type, 0x01021994) << "tmpfs";
  EXPECT_FALSE(std::filesystem::exists(hub_paths().product));
}

}  // namespace
}  // namespace app::native
