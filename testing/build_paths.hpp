#pragma once

// Where the checkout is and where the build put the programs the tests start. The paths are
// compiled once, into the testing library from a generated file: in a test file's own flags they
// would differ from clone to clone, and no clone could reuse another's compiler cache.

#include <string>
#include <string_view>

namespace testing_support {

// The checkout's root, and a path below it ("testing/fake_cloud.py").
const std::string& source_dir();
std::string source_path(std::string_view relative);

// Programs built beside the tests.
const std::string& hub_binary();       // ovik-hub
const std::string& next_hub_binary();  // ovik-hub-next, the next release for the self-update
const std::string& app_cmd_program();
const std::string& router_cmd_program();
// The app program's two stand-in builds (1 and 2) that the update tests install.
const std::string& app_stand_in_build(int build);

#ifdef OVIK_TESTDATA_FOLDER
// The test program's own test data: its folder below the checkout, which the test target names.
inline std::string testdata_dir() {
  return source_path(OVIK_TESTDATA_FOLDER);
}
#endif

}  // namespace testing_support
