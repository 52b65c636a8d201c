/*
 * Builds the permission manifests of the add-ons from a fixed table, and resolves an entry such as
 * "core:default" into the single permissions behind it. addon_manifests turns each table row into
 * a manifest through make_manifest. Permissions and default groups both take their identifiers
 * from permission_identifier, so a group's members match the permission keys. resolve_permission
 * splits an entry into manifest and identifier, and resolve_into follows groups recursively until
 * it reaches permissions. The results point into the manifests passed in, so these must outlive
 * them and stay unchanged.
 */
#include "app/config/addon_manifests.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>

namespace app {
namespace {

// How a manifest's default group is made: every command in the listed order, the listed commands
// only, other groups by name, or no default group at all.
enum class Defaults { all, some, groups, none };

// One row of the table below. Commands in `grouped` and `others` get the same permissions; the two
// lists differ only in whether the default group includes them. `all` and `some` run through the
// same code, so a command placed in `others` stays out of the default group under either.
struct ManifestSource {
  // May contain a colon itself, as "core:app" does, which is why entries are split at their last
  // colon.
  std::string_view name;
  Defaults defaults;
  // For `all`, the commands in the group's order; for `some`, the group's commands.
  std::initializer_list<std::string_view> grouped;
  // Commands offered outside the default group.
  std::initializer_list<std::string_view> others;
  // For `groups`, the group's members.
  std::initializer_list<std::string_view> members = {};
};

// The shell's own version command of "core:app": its name is ours.
const std::initializer_list<ManifestSource> sources = {
    {"core",
     Defaults::groups,
     {},
     {},
     {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
      "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}},
    {"core:app",
     Defaults::some,
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"},
     {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers", "remove_data_store",
      "set_app_theme", "set_dock_visibility"}},
    {"core:event", Defaults::all, {"emit", "emit_to", "listen", "unlisten"}, {}},
    {"core:image", Defaults::all, {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
    {"core:menu",
     Defaults::all,
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"},
     {}},
    {"core:path",
     Defaults::all,
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
     {}},
    {"core:resources", Defaults::all, {"close"}, {}},
    {"core:tray",
     Defaults::all,
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
     {}},
    {"core:webview",
     Defaults::some,
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
      "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
      "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show"}},
    {"core:window",
     Defaults::some,
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"},
     {"center",
      "close",
      "create",
      "destroy",
      "hide",
      "maximize",
      "minimize",
      "request_user_attention",
      "set_always_on_bottom",
      "set_always_on_top",
      "set_background_color",
      "set_badge_count",
      "set_badge_label",
      "set_closable",
      "set_content_protected",
      "set_cursor_grab",
      "set_cursor_icon",
      "set_cursor_position",
      "set_cursor_visible",
      "set_decorations",
      "set_effects",
      "set_enabled",
      "set_focus",
      "set_focusable",
      "set_fullscreen",
      "set_icon",
      "set_ignore_cursor_events",
      "set_max_size",
      "set_maximizable",
      "set_min_size",
      "set_minimizable",
      "set_overlay_icon",
      "set_position",
      "set_progress_bar",
      "set_resizable",
      "set_shadow",
      "set_simple_fullscreen",
      "set_size",
      "set_size_constraints",
      "set_skip_taskbar",
      "set_theme",
      "set_title",
      "set_title_bar_style",
      "set_visible_on_all_workspaces",
      "show",
      "start_dragging",
      "start_resize_dragging",
      "toggle_maximize",
      "unmaximize",
      "unminimize"}},
    {"http", Defaults::all, {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"}, {}},
    {"log", Defaults::all, {"log"}, {}},
    {"notification",
     Defaults::all,
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
      "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
      "register_listener", "remove_active", "request_permission", "show"},
     {}},
    {"oauth", Defaults::none, {}, {"start", "cancel"}},
    {"os",
     Defaults::some,
     {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"},
     {"hostname"}},
    {"process", Defaults::all, {"exit", "restart"}, {}},
    {"shell", Defaults::some, {"open"}, {"execute", "kill", "spawn", "stdin_write"}},
    {"updater", Defaults::all, {"check", "download", "download_and_install", "install"}, {}},
};

// Makes one manifest from a table row. For "process" that means the commands exit and restart, the
// permissions allow-exit, deny-exit, allow-restart and deny-restart, and a default group of
// allow-exit and allow-restart. Deny permissions are never put in a default group here.
AddonManifest make_manifest(const ManifestSource& source) {
  AddonManifest manifest;
  // The grouped commands come first, so the manifest lists them ahead of the others.
  for (auto list : {source.grouped, source.others}) {
    for (auto command : list) manifest.commands.emplace_back(command);
  }
  for (const auto& command : manifest.commands) {
    for (std::string_view verb : {"allow", "deny"}) {
      AddonPermission permission;
      // Only the identifier is respelled with hyphens. The permission for fetch_send is named
      // allow-fetch-send, but its command list keeps fetch_send.
      permission.identifier = permission_identifier(verb, command);
      (verb == "allow" ? permission.allow_commands : permission.deny_commands).push_back(command);
      manifest.permissions.emplace(permission.identifier, std::move(permission));
    }
  }
  // With `none` the default group stays unset, so resolving "oauth:default" is an error and not an
  // empty result.
  if (source.defaults != Defaults::none) {
    PermissionGroup group{"default", "", {}};
    if (source.defaults == Defaults::groups) {
      // These members are full names such as "core:path:default", since they lie in other
      // manifests.
      for (auto member : source.members) group.members.emplace_back(member);
    } else {
      // These members carry no manifest name, so resolve_into looks them up in the manifest that
      // holds the group.
      for (auto command : source.grouped) group.members.push_back(permission_identifier("allow", command));
    }
    manifest.default_group = std::move(group);
  }
  return manifest;
}

// Groups inside groups nest only a few levels here; the limit stops a loop in broken data.
constexpr int max_depth = 8;

// Resolves one identifier within one manifest and appends what it finds to `out`, in group order.
// A permission reached through two groups is appended twice. After an error `out` may hold part of
// the result, so a caller must not use it then.
std::expected<void, std::string> resolve_into(const AddonManifests& manifests, std::string_view manifest_name,
                                              std::string_view identifier, int depth,
                                              std::vector<ResolvedPermission>& out) {
  // The entry itself is at depth 0, so depth 8 still resolves and 9 fails. "core:default" needs
  // little of that: the entry at 0, "core:path:default" at 1 and "allow-join" at 2.
  if (depth > max_depth)
    return std::unexpected(fmt::format("the group {}:{} nests too deep", manifest_name, identifier));
  auto manifest = manifests.find(manifest_name);
  if (manifest == manifests.end()) return std::unexpected(fmt::format("no add-on manifest {}", manifest_name));
  const PermissionGroup* group = nullptr;
  // "default" is a reserved identifier: it is looked up only in default_group, never among the
  // named groups or the permissions.
  if (identifier == "default") {
    if (!manifest->second.default_group) {
      return std::unexpected(fmt::format("the add-on manifest {} has no default group", manifest_name));
    }
    group = &*manifest->second.default_group;
  } else if (auto named = manifest->second.groups.find(std::string(identifier));
             named != manifest->second.groups.end()) {
    // Named groups are tried before permissions, so a group hides a permission with the same
    // identifier.
    group = &named->second;
  }
  if (!group) {
    auto permission = manifest->second.permissions.find(std::string(identifier));
    if (permission == manifest->second.permissions.end()) {
      return std::unexpected(fmt::format("the add-on manifest {} has no permission {}", manifest_name, identifier));
    }
    // Stores the address of the permission inside the manifest, not a copy of it.
    out.push_back({manifest->first, &permission->second});
    return {};
  }
  for (const auto& member : group->members) {
    // Splitting at the last colon turns "core:path:default" into "core:path" and "default"; the
    // first colon would give the manifest "core" and an identifier it does not have. A member
    // without a colon stays in the current manifest.
    auto colon = member.rfind(':');
    auto resolved = colon == std::string::npos
                        ? resolve_into(manifests, manifest_name, member, depth + 1, out)
                        : resolve_into(manifests, std::string_view(member).substr(0, colon),
                                       std::string_view(member).substr(colon + 1), depth + 1, out);
    // The first member that fails ends the whole walk, so a group with one broken member does not
    // resolve at all.
    if (!resolved) return resolved;
  }
  return {};
}

}  // namespace

// Gives the one spelling used for permission keys and group members: "allow" and "set_icon" make
// "allow-set-icon". Two commands that differ only in "_" and "-" would get the same identifier.
std::string permission_identifier(std::string_view verb, std::string_view command) {
  std::string id = fmt::format("{}-{}", verb, command);
  std::replace(id.begin(), id.end(), '_', '-');
  return id;
}

// Builds a new set on each call. Keep the returned object for as long as anything resolved from it
// is in use.
AddonManifests addon_manifests() {
  AddonManifests manifests;
  for (const auto& source : sources) manifests.emplace(std::string(source.name), make_manifest(source));
  return manifests;
}

// Resolves a full entry of manifest and identifier. "process:default" gives allow-exit and then
// allow-restart, while "shell:allow-open" gives just that one permission.
std::expected<std::vector<ResolvedPermission>, std::string> resolve_permission(const AddonManifests& manifests,
                                                                               std::string_view entry) {
  auto colon = entry.rfind(':');
  // Unlike a group member, an entry has no surrounding manifest to fall back on, so a bare
  // identifier is an error.
  if (colon == std::string_view::npos) return std::unexpected(fmt::format("{} names no add-on manifest", entry));
  std::vector<ResolvedPermission> out;
  // On failure only the sentence is returned, and whatever was collected up to then is dropped
  // with `out`.
  if (auto resolved = resolve_into(manifests, entry.substr(0, colon), entry.substr(colon + 1), 0, out); !resolved) {
    return std::unexpected(resolved.error());
  }
  return out;
}

}  // namespace app
