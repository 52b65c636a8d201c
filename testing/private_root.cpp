/*
 * Covers a folder with an empty tmpfs that the rest of the machine does not see, by leaving the
 * shared mount namespace before mounting anything.
 */
#include "testing/private_root.hpp"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace testing_support {

void enter_private_root(const std::filesystem::path& folder) {
  const auto fail = [&](const char* step) {
    std::fprintf(stderr, "enter_private_root(%s): %s failed: %s\n", folder.c_str(), step, std::strerror(errno));
    std::exit(1);
  };
  // The error is not looked at here: if the folder is still missing, the tmpfs mount below fails
  // and ends the process.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (::unshare(CLONE_NEWNS) != 0) fail("unshare");
  // Mounts made here must not reach the machine's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("making / private");
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) fail("mounting tmpfs");
}

}  // namespace testing_support
