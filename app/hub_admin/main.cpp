// ovik-hub-admin: installs and removes the hub's program and unit with root's rights, on behalf of
// the app. Started through pkexec (a clean environment, polkit's approval), it takes fixed verbs
// only:
//
//   ovik-hub-admin install <sha256>   the new program on standard input
//   ovik-hub-admin remove
//
// Exit code 0 when done; otherwise 1 with one sentence on standard error, 2 for a usage error.

#include "app/native/hub_admin.hpp"

int main(int argc, char** argv) {
  return app::native::hub_admin_main(argc, argv);
}
