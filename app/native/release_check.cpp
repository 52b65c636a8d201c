/*
 * Checks a signed checksum list and looks up a program's digest in it. The two functions share no
 * state and the lookup does not check the signature, so a caller must verify the list first and
 * then search the same bytes.
 */
#include "app/native/release_check.hpp"

#include <fmt/format.h>

#include <vector>

#include "common/minisign.hpp"

namespace app::native {
namespace {

constexpr std::string_view untrusted_comment = "untrusted comment:";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The minisign text of a signature file that holds it as it is or base64-encoded.
std::string signature_text(std::string_view file) {
  // Text that fits neither form is returned trimmed, so the signature parser gets to report what
  // is wrong with it.
  const auto trimmed = trim(file);
  if (trimmed.starts_with(untrusted_comment)) return std::string(trimmed);
  if (const auto decoded = common::decode_base64(trimmed)) {
    const std::string bytes(decoded->begin(), decoded->end());
    const auto text = trim(bytes);
    if (text.starts_with(untrusted_comment)) return std::string(text);
  }
  return std::string(trimmed);
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::expected<void, std::string> verify_checksum_list(std::string_view key_line, std::string_view list,
                                                      std::string_view signature_file) {
  const auto key = common::parse_minisign_public_key(key_line);
  if (!key) return std::unexpected(fmt::format("the built-in updater key is unreadable: {}", key.error()));
  const auto signature = common::parse_minisign_signature(signature_text(signature_file));
  if (!signature) return std::unexpected(fmt::format("the signature is unreadable: {}", signature.error()));
  if (auto verdict = common::verify_minisign(*key, *signature, list); !verdict) {
    return std::unexpected(fmt::format("the signature does not verify against the updater key: {}", verdict.error()));
  }
  return {};
}

std::optional<std::string> find_release_digest(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    const auto end = list.find('\n');
    const std::string_view line = trim(list.substr(0, end));
    // A last line without a newline is still read; the list is then emptied, which ends the loop.
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    std::vector<std::string_view> words;
    for (std::string_view rest = line; !rest.empty();) {
      std::size_t n = 0;
      while (n < rest.size() && !is_space(rest[n])) ++n;
      words.push_back(rest.substr(0, n));
      // Trimming makes a run of blanks one separator. A name containing a blank gives three words,
      // and its line is skipped.
      rest = trim(rest.substr(n));
    }
    if (words.size() != 2 || words[0].size() != 64) continue;
    std::string_view file = words[1];
    // Removes the binary marker: "*hub" is compared as "hub".
    if (file.starts_with('*')) file.remove_prefix(1);
    if (file != name) continue;
    std::string digest(words[0]);
    bool hex = true;
    // Checks and lowers the digits in one pass, "A1" becoming "a1". A digest with another
    // character is passed over and the search goes on, so the first well-formed match wins.
    for (char& c : digest) {
      hex = hex && is_hex(c);
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    if (hex) return digest;
  }
  return std::nullopt;
}

}  // namespace app::native
