#pragma once

// Downloads the hub runs or serves are trusted only with a minisign signature by the updater key
// built into the hub (the same key as the desktop app's updater).

#include <expected>
#include <string>
#include <string_view>

namespace hub {

// The signature file's text to check: the minisign text itself (beginning "untrusted comment:"),
// or its standard base64 encoding; anything else is returned trimmed, for the check to refuse.
std::string read_signature_text(std::string_view file_text);

// Whether `bytes` carry a valid signature (pre-hashed or legacy, trusted comment included) by the
// key in `key_line`; the error is one sentence saying which step failed.
std::expected<void, std::string> verify_updater_signature(std::string_view key_line, std::string_view bytes,
                                                          std::string_view signature_file_text);

}  // namespace hub
