/*
 * Keeps shared objects under numeric ids, with one mutex guarding both the map and the counter.
 * The add-on at the end lets the page release an entry by its id.
 */
#include "app/addons/resource_table.hpp"

#include <fmt/format.h>

namespace app {

std::uint64_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  auto rid = next_++;
  resources_.emplace(rid, std::move(resource));
  return rid;
}

bool ResourceTable::close(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  // Drops the table's share only; a job that already fetched the object keeps it alive until done.
  return resources_.erase(rid) > 0;
}

void ResourceTable::clear() {
  std::lock_guard lock(mutex_);
  resources_.clear();
}

std::string invalid_resource(std::uint64_t rid) {
  return fmt::format("resource id {} is invalid", rid);
}

bool ResourcesAddon::handle(std::string_view command, NativeCall& call) {
  if (command != "close") return false;
  auto rid = CallArgs(call).u64("rid");
  if (!rid) {
    call.respond(std::unexpected(rid.error()));
  } else if (!table_->close(*rid)) {
    call.respond(std::unexpected(invalid_resource(*rid)));
  } else {
    call.respond(nullptr);
  }
  return true;
}

}  // namespace app
