#pragma once

// Name resolution of the test's own: the test program moves into a mount namespace of its own
// and sees a hosts file it wrote over /etc/hosts, and a resolver configuration whose one name
// server is on loopback, where nothing answers unless a test serves it (so a name missing from
// the file fails at once). A served answer is waited for `timeout_s` seconds, once.
// Must run while the program has one thread only: from a gtest environment's SetUp.

#include <sched.h>
#include <sys/mount.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace testing_support {

inline bool use_private_hosts(const std::string& hosts_lines, int timeout_s = 1) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  char dir_template[] = "/tmp/ovik-hosts-XXXXXX";
  const char* dir = ::mkdtemp(dir_template);
  if (!dir) return false;
  const std::string hosts = std::string(dir) + "/hosts", resolv = std::string(dir) + "/resolv.conf";
  std::ofstream(hosts) << "127.0.0.1 localhost\n" << hosts_lines;
  std::ofstream(resolv) << "nameserver 127.0.0.1\noptions timeout:" << timeout_s << " attempts:1\n";
  const bool ok = ::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0 &&
                  ::mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
  // The bind mounts keep the files; the folder's names may go.
  std::remove(hosts.c_str());
  std::remove(resolv.c_str());
  std::remove(dir);
  return ok;
}

}  // namespace testing_support
