#pragma once

// Resources the page holds by id between calls (a prepared request, an answer's body, an update
// found): kept until their add-on or "plugin:resources|close" lets them go.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "app/addons/addon.hpp"

namespace app {

class Resource {
 public:
  virtual ~Resource() = default;
};

// Safe from any thread; ids count from 1 for the life of the process.
class ResourceTable {
 public:
  std::uint64_t add(std::shared_ptr<Resource> resource);
  // The resource under `rid` when it is one of type T.
  template <typename T>
  std::shared_ptr<T> get(std::uint64_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(rid);
    return it == resources_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }
  // False when there was none.
  bool close(std::uint64_t rid);
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<Resource>> resources_;
  std::uint64_t next_ = 1;
};

// "resource id {} is invalid".
std::string invalid_resource(std::uint64_t rid);

// The shell's built-in "plugin:resources|close".
class ResourcesAddon : public Addon {
 public:
  explicit ResourcesAddon(std::shared_ptr<ResourceTable> table) : Addon("resources"), table_(std::move(table)) {}
  bool handle(std::string_view command, NativeCall& call) override;
  void page_gone() override { table_->clear(); }

 private:
  std::shared_ptr<ResourceTable> table_;
};

}  // namespace app
