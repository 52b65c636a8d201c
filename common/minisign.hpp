#pragma once

// Minisign signatures, checked with libsodium: the one verifier for everything the programs
// download and run or serve (hub releases, the web app bundle, the desktop app's updates).
//
// A public key is the base64 line of a minisign public key file: "Ed", an 8-byte key id and the
// 32-byte Ed25519 key. A signature file is four lines: an untrusted comment, the base64 signature
// ("Ed" over the message itself, or "ED" over its BLAKE2b-512 hash; the key id; 64 bytes), the
// trusted comment and the base64 global signature over the signature and the trusted comment.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Standard base64 with its padding and nothing else, as keys and signature files are written.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature is over the BLAKE2b-512 hash of the message
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without the "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

// The key from its base64 line (white space around it ignored); the error says what is wrong.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view line);

// The signature from the text of a signature file (line feeds, optional carriage returns).
std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text);

// Whether `message` carries a valid signature by `key`, the trusted comment included.
std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                 std::string_view message);

}  // namespace common
