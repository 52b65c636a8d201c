#pragma once

// The running app as its setup hook sees it: the handle native code emits events through, the
// async run time for tasks, and the door to add more add-ons.

#include <expected>
#include <memory>
#include <string>

#include "app/addons/addon.hpp"

namespace app {

class RunningApp {
 public:
  virtual ~RunningApp() = default;
  // Shareable and cloneable; usable from any thread for as long as the process lives.
  virtual AppHandlePtr handle() = 0;
  virtual AppRuntime& runtime() = 0;
  // Adds an add-on and initialises it at once; the sentence says why it could not start.
  virtual std::expected<void, std::string> add_addon(std::unique_ptr<Addon> addon) = 0;
};

}  // namespace app
