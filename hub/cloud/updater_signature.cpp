/*
 * Checks downloaded bytes against a minisign signature and a given public key. The signature file
 * may hold the minisign text or a base64 wrapping of it, and read_signature_text brings both to
 * the same form before parsing. Key, signature and bytes are then handled in that order, and the
 * first step that fails names itself in the error.
 */
#include "hub/cloud/updater_signature.hpp"

#include <fmt/format.h>

#include "common/minisign.hpp"
#include "common/utf8_text.hpp"
#include "hub/core/text.hpp"

namespace hub {
namespace {

constexpr std::string_view untrusted_comment = "untrusted comment:";

}  // namespace

std::string read_signature_text(std::string_view file_text) {
  const auto trimmed = trim_unicode(file_text);
  if (trimmed.starts_with(untrusted_comment)) return std::string(trimmed);
  // Decoded bytes count only when they are UTF-8 and open with the same comment line; otherwise
  // the input goes on undecoded.
  if (const auto decoded = common::decode_base64(trimmed)) {
    const std::string bytes(decoded->begin(), decoded->end());
    if (!common::is_valid_utf8(bytes)) return std::string(trimmed);
    const auto text = trim_unicode(bytes);
    if (text.starts_with(untrusted_comment)) return std::string(text);
  }
  return std::string(trimmed);
}

std::expected<void, std::string> verify_updater_signature(std::string_view key_line, std::string_view bytes,
                                                          std::string_view signature_file_text) {
  const auto key = common::parse_minisign_public_key(key_line);
  if (!key) return std::unexpected(fmt::format("embedded public key is unreadable: {}", key.error()));
  const auto signature = common::parse_minisign_signature(read_signature_text(signature_file_text));
  if (!signature) return std::unexpected(fmt::format("signature is unreadable: {}", signature.error()));
  if (auto verdict = common::verify_minisign(*key, *signature, bytes); !verdict) {
    return std::unexpected(fmt::format("signature does not verify against the updater key: {}", verdict.error()));
  }
  return {};
}

}  // namespace hub
