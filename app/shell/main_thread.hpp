#pragma once

// The toolkit and the web view live on the main thread; other threads reach them through here.

#include <functional>

namespace app {

// Queues `work` to run on the main thread's loop, in the order queued. Safe from any thread,
// the main thread included (it then runs later, never inside the caller).
void post_to_main(std::function<void()> work);

}  // namespace app
