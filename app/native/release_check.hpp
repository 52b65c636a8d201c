#pragma once

// What makes a downloaded hub trusted: a checksum list signed by the updater key, and the
// program's SHA-256 digest as that list gives it (the hub's own self-update rule).

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace app::native {

// Whether `list` carries a valid minisign signature by the key in `key_line` (pre-hashed or
// legacy, trusted comment included). The signature file may be the minisign text itself or its
// standard base64 encoding. The error says which step failed.
std::expected<void, std::string> verify_checksum_list(std::string_view key_line, std::string_view list,
                                                      std::string_view signature_file);

// The digest of `name` in a checksum list ("<64 hex digits> <name>" lines, as sha256sum writes
// them, binary marker allowed) in lower case, or none.
std::optional<std::string> find_release_digest(std::string_view list, std::string_view name);

}  // namespace app::native
