#pragma once

// The permission manifests of the shell's add-ons and built-in command families: which
// permissions each offers (an "allow-" and a "deny-" permission per command) and which of them its
// default group holds. Constant data; the permission table resolves the app's grant through them.

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// A scope value: null, a boolean, a number, a text, a list or an object with its keys sorted.
using ScopeValue = nlohmann::json;

struct AddonPermission {
  std::string identifier;
  std::vector<std::string> allow_commands, deny_commands;
  std::optional<std::vector<ScopeValue>> scope_allow, scope_deny;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> version;
  std::optional<std::string> description;
  friend bool operator==(const AddonPermission&, const AddonPermission&) = default;
};

struct PermissionGroup {
  std::string identifier;
  std::string description;
  // A member without a colon names a permission of the same manifest; one with colons names
  // "{manifest}:{identifier}" of another (the manifest's name may hold a colon itself).
  std::vector<std::string> members;
  friend bool operator==(const PermissionGroup&, const PermissionGroup&) = default;
};

struct AddonManifest {
  std::vector<std::string> commands;  // what the add-on offers, in its own order
  std::optional<PermissionGroup> default_group;
  std::map<std::string, AddonPermission> permissions;
  std::map<std::string, PermissionGroup> groups;
  std::optional<nlohmann::json> scope_schema;
  friend bool operator==(const AddonManifest&, const AddonManifest&) = default;
};

using AddonManifests = std::map<std::string, AddonManifest, std::less<>>;

// The 18 manifests, by add-on name.
AddonManifests addon_manifests();

// "allow-" or "deny-" and the command with every "_" written "-".
std::string permission_identifier(std::string_view verb, std::string_view command);

// One resolved permission, with the manifest it belongs to.
struct ResolvedPermission {
  std::string manifest;
  const AddonPermission* permission;
};

// Resolves "{manifest}:{identifier}": a permission stands for itself, "default" for the manifest's
// default group, its members resolved in order, groups inside groups in turn. The sentence says
// what does not exist.
std::expected<std::vector<ResolvedPermission>, std::string> resolve_permission(const AddonManifests& manifests,
                                                                               std::string_view entry);

}  // namespace app
