/*
 * Reads minisign public keys and signature files into fixed-size arrays and checks a message
 * against them with Ed25519. Both parsers take the same path: trim a line, decode its base64,
 * check the exact byte count, then copy the fields out by offset. verify_minisign takes the two
 * parsed structs, compares their key ids, checks the signature of the message and last the one
 * over the trusted comment. The first step that fails returns its error, so later steps can rely
 * on the sizes and prefixes checked before them.
 */
#include "common/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace common {
namespace {

// The static is set once, on the first call, so a failed start stays failed for the life of the
// process.
bool sodium_ready() {
  // sodium_init may be called from any thread and more than once; below 0 means it cannot work.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string_view trim_ascii(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The views point into the caller's text, which must outlive them. A line feed at the end adds no
// empty line: "a\n" gives one line, "a\n\nb" gives three.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  // One group more than the whole groups need: 56 characters get room for 45 bytes and decode to
  // 42, and a length that is no multiple of 4 still fits.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium can report success after stopping at a foreign character, so
  // the stop must also be the end of the text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected("is not base64");
  }
  out.resize(length);
  return out;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view line) {
  if (!sodium_ready()) return std::unexpected("the signature library cannot start");
  const auto bytes = decode_base64(trim_ascii(line));
  if (!bytes) return std::unexpected("the key " + bytes.error());
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42; the copies below rely on that length.
  if (bytes->size() != 42) return std::unexpected("the key is " + std::to_string(bytes->size()) + " bytes, not 42");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::unexpected("the key is not an Ed25519 minisign key");
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text) {
  if (!sodium_ready()) return std::unexpected("the signature library cannot start");
  const auto lines = split_lines(text);
  // lines[0] to lines[3] are indexed below without another check.
  if (lines.size() < 4) return std::unexpected("it has fewer than four lines");
  if (!lines[0].starts_with(untrusted_prefix)) return std::unexpected("the first line is not an untrusted comment");
  if (!lines[2].starts_with(trusted_prefix)) return std::unexpected("the third line is not a trusted comment");
  for (std::size_t i = 4; i < lines.size(); ++i) {
    if (!trim_ascii(lines[i]).empty()) return std::unexpected("it has text after the global signature");
  }

  const auto sig = decode_base64(trim_ascii(lines[1]));
  if (!sig) return std::unexpected("the signature line " + sig.error());
  if (sig->size() != 74) return std::unexpected("the signature is " + std::to_string(sig->size()) + " bytes, not 74");
  MinisignSignature out;
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') {
    out.prehashed = false;
  } else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') {
    out.prehashed = true;
  } else {
    return std::unexpected("the signature algorithm is not one minisign makes");
  }
  std::copy_n(sig->begin() + 2, 8, out.key_id.begin());
  std::copy_n(sig->begin() + 10, 64, out.signature.begin());

  // Not trimmed: the global signature covers the comment's exact bytes, so dropping a space at its
  // end would make the check fail.
  out.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  const auto global = decode_base64(trim_ascii(lines[3]));
  if (!global) return std::unexpected("the global signature " + global.error());
  if (global->size() != 64) {
    return std::unexpected("the global signature is " + std::to_string(global->size()) + " bytes, not 64");
  }
  std::copy_n(global->begin(), 64, out.global_signature.begin());
  return out;
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                 std::string_view message) {
  if (!sodium_ready()) return std::unexpected("the signature library cannot start");
  // The id only names a key and gives a clearer error early; the proof is the Ed25519 check below.
  if (signature.key_id != key.key_id) return std::unexpected("it was made with another key");

  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  int verdict = 0;
  if (signature.prehashed) {
    // BLAKE2b mixes the output length into its result, so the full 64 bytes are needed; a shorter
    // hash would not be a prefix of this one.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data, message.size(), nullptr, 0);
    verdict = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    verdict = crypto_sign_verify_detached(signature.signature.data(), data, message.size(), key.key.data());
  }
  if (verdict != 0) return std::unexpected("the signature does not match the content");

  // The trusted comment is signed together with the signature, so it cannot be swapped either.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  // The order matters: signature first, then comment. "timestamp:1 file:m" makes 64 + 18 = 82
  // signed bytes.
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
      0) {
    return std::unexpected("the trusted comment's signature does not match");
  }
  return {};
}

}  // namespace common
