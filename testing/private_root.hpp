#pragma once

// For tests of programs that write below a fixed folder of the machine (the test build's install
// root): this process and its children get a mount namespace of their own, with an empty tmpfs
// over that folder, so that each test program owns the folder without touching the machine's.

#include <filesystem>

namespace testing_support {

// Makes the folder when missing, then mounts the private tmpfs over it. Must run while the process
// has one thread (a mount namespace cannot be left by one thread of many): from a static
// initializer. Ends the process when it cannot be done: the tests must not write to the real folder.
void enter_private_root(const std::filesystem::path& folder);

}  // namespace testing_support
