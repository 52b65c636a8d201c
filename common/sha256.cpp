/*
 * Computes SHA-256 with libsodium and writes it as lower-case hex, either in one call or over
 * pieces fed to a Sha256Stream. Both ways end in hex_of, so equal bytes give equal text however
 * they were split. is_sha256_hex accepts just the form hex_of writes.
 */
#include "common/sha256.hpp"

#include <sodium.h>

namespace common {

namespace {

std::string hex_of(const unsigned char (&digest)[crypto_hash_sha256_BYTES]) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * crypto_hash_sha256_BYTES);
  for (const unsigned char b : digest) {
    // High half first: 0xBA becomes "ba".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  }
  return out;
}

}  // namespace

struct Sha256Stream::State {
  crypto_hash_sha256_state sha;
};

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return hex_of(digest);
}

bool is_sha256_hex(std::string_view text) {
  if (text.size() != 2 * crypto_hash_sha256_BYTES) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
  crypto_hash_sha256_init(&state_->sha);
}

// Defined here, where State is complete; unique_ptr cannot delete a type that is only declared, as
// it is in the header.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(std::string_view bytes) {
  crypto_hash_sha256_update(&state_->sha, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Sha256Stream::hex() const {
  // Finishing consumes the state: finish a copy, so that more may follow.
  crypto_hash_sha256_state copy = state_->sha;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&copy, digest);
  return hex_of(digest);
}

}  // namespace common
