#pragma once

// The app's updater ("plugin:updater|…"): reads the release description at its endpoint, offers
// a newer release, downloads its program file with progress, accepts it only when its detached
// minisign signature verifies against the built-in key, and installs it over the running program
// (staged beside it, then renamed, so a failed install leaves the running program as it was).
//
// The release description is a JSON document: {"version", "notes", "pub_date", "platforms":
// {"linux-x86_64": {"url": https address of the program file, "signature": the signature file's
// text}}}. The key also signs other files (the hub's checksum lists, the web bundles), so a valid
// signature alone says nothing about what was signed: its trusted comment, which the signature
// covers, must name this platform's program file and the offered version
// ("file:app-linux-x86_64 version:1.0.120"), and the file must be a program for this computer.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The name a release gives this platform's program file: "app-" and the platform key.
std::string updater_program_file();

// What a release's trusted comment says was signed: the fields "file:NAME" and "version:X" among
// the comment's words (separated by spaces or tabs), each exactly once.
struct SignedRelease {
  std::string file;
  std::string version;
};
std::expected<SignedRelease, std::string> read_release_comment(std::string_view trusted_comment);

// Whether the file that begins with `head` is a program this computer runs: an ELF executable or
// shared object of this processor, word size and byte order. The error says what it is not.
std::expected<void, std::string> check_program_for_this_machine(std::string_view head);

// The updater installing over `program` instead of the app's own program file (which it finds
// through program_path()).
std::unique_ptr<Addon> make_updater_addon(std::filesystem::path program);

// Writes `program` to a new file beside `target` (created exclusively, never through a link),
// checks that it is a program for this computer, and renames it over `target` with the target's
// permissions (or 0755). On any failure the staged file is removed and `target` is untouched.
std::expected<void, std::string> install_program_file(const std::filesystem::path& target, std::string_view program);

}  // namespace app
