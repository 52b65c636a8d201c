#pragma once

// An add-on of the shell: a named family of commands that the page calls as
// "plugin:{add-on}|{command}", with what it may add to the page before the page's own scripts run.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/base/app_runtime.hpp"
#include "app/base/native_call.hpp"
#include "app/config/app_config.hpp"
#include "app/config/command_permissions.hpp"

namespace app {

class ResourceTable;

// The page's side of the bridge as native code reaches it. Safe from any thread: the shell runs
// the callback on its main thread, in the page that registered it; a callback of a page that is
// gone is dropped.
class PageChannel {
 public:
  virtual ~PageChannel() = default;
  // Calls the function the page registered with `registerCallback` under `id`.
  virtual void call_back(std::uint64_t id, nlohmann::json message) = 0;
};

// What an add-on reaches of the running app.
struct AddonHost {
  const AppContext& context;
  AppRuntime& runtime;
  AppHandlePtr app;
  std::shared_ptr<PageChannel> page;
  // Hands a URL that leaves the app to the desktop's opener (the shell's, so that tests can stand
  // in for it); empty when there is none.
  std::function<void(std::string_view url)> open_url = {};
  // What the page holds by id between calls; shared by the add-ons and "plugin:resources|close".
  std::shared_ptr<ResourceTable> resources = nullptr;
};

class Addon {
 public:
  explicit Addon(std::string name) : name_(std::move(name)) {}
  virtual ~Addon() = default;
  Addon(const Addon&) = delete;
  Addon& operator=(const Addon&) = delete;

  // The name the page addresses it by.
  const std::string& name() const { return name_; }

  // Called once, on the main thread, when the shell takes the add-on in; an error keeps it out
  // and fails whatever added it (the app's start, or its setup hook).
  virtual std::expected<void, std::string> initialize(const AddonHost&) { return {}; }

  // One call of `command` (the part of the key after "|"), on the main thread. False when the
  // add-on has no such command; otherwise it answers through `call.respond`, now or later, from
  // any thread, and long work goes to the run time, never the main thread.
  virtual bool handle(std::string_view command, NativeCall& call) = 0;

  // The same, after the permission gate let the call through with `pass` (its grants and scope
  // values); an add-on bounded by a scope reads it here.
  virtual bool handle_granted(std::string_view command, NativeCall& call, const GatePass& pass) {
    (void)pass;
    return handle(command, call);
  }

  // Script run in the page's top frame before the page's own (its globals), or empty.
  virtual std::string page_script() const { return {}; }

  // The page was replaced (a load or a reload): what belonged to the old page goes.
  virtual void page_gone() {}

 private:
  std::string name_;
};

}  // namespace app
