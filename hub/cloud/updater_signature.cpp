#include "hub/cloud/updater_signature.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>

#include "common/minisign.hpp"
#include "hub/core/text.hpp"

namespace hub {
namespace {

constexpr std::string_view untrusted_comment = "untrusted comment:";

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard base64 with its padding; none for anything else.
std::optional<std::string> decode_padded_base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      if (i + 2 < text.size()) return std::nullopt;  // only in the last two places
      ++padding;
    } else if (padding != 0 || !is_base64_char(c)) {
      return std::nullopt;
    }
  }
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

}  // namespace

std::string read_signature_text(std::string_view file_text) {
  const auto trimmed = trim_unicode(file_text);
  if (trimmed.starts_with(untrusted_comment)) return std::string(trimmed);
  if (const auto decoded = decode_padded_base64(trimmed); decoded && is_valid_utf8(*decoded)) {
    const auto text = trim_unicode(*decoded);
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
