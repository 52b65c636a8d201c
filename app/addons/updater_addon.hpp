#pragma once

// The app's updater ("plugin:updater|…"): reads the release description at its endpoint, offers
// a newer release, downloads its program file with progress, accepts it only when its detached
// minisign signature verifies against the built-in key, and installs it over the running program
// (staged beside it, then renamed, so a failed install leaves the running program as it was).
//
// The release description is a JSON document: {"version", "notes", "pub_date", "platforms":
// {"linux-x86_64": {"url": https address of the program file, "signature": the signature file's
// text}}}.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/addons/addon.hpp"

namespace app {

// The settings the updater reads from its "updater" entry.
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // the key file's text, base64 encoded
};

// The entry's members checked for their types; the sentence names the entry and the reason.
std::expected<UpdaterSettings, std::string> read_updater_settings(const nlohmann::ordered_json& entry);

// This computer's key in the release description's "platforms".
std::string updater_platform();

// Writes `program` beside `target` and renames it over it, with the target's permissions (or
// 0755). On any failure the staged file is removed and `target` is untouched.
std::expected<void, std::string> install_program_file(const std::filesystem::path& target, std::string_view program);

}  // namespace app
