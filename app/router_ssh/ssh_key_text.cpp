/*
 * Converts key bytes to and from base64 with OpenSSL and builds SHA-256 fingerprints. Decoding
 * leans on the encoder to accept only one spelling per value.
 */
#include "app/router_ssh/ssh_key_text.hpp"

#include <openssl/evp.h>

namespace app::router_ssh {

std::string encode_base64(std::string_view bytes) {
  // Four characters for each started group of three bytes: 4 bytes give 4 * (6 / 3) = 8.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the bytes the padding stands for.
  std::size_t padding = 0;
  if (text.ends_with("==")) {
    padding = 2;
  } else if (text.ends_with('=')) {
    padding = 1;
  }
  // "c3M=" decodes to 3 bytes; less 1 for the padding, "ss" is left.
  out.resize(static_cast<std::size_t>(n) - padding);
  // Catches what OpenSSL tolerates, such as outer whitespace or stray low bits: "c3N=" also
  // decodes to "ss", which encodes as "c3M=".
  if (encode_base64(out) != text) return std::nullopt;
  return out;
}

std::string host_key_fingerprint(std::string_view blob) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(blob.data(), blob.size(), digest, &size, EVP_sha256(), nullptr);
  // The 32-byte digest gives 44 characters, the last of them padding.
  std::string text = encode_base64(std::string_view(reinterpret_cast<const char*>(digest), size));
  while (text.ends_with('=')) text.pop_back();
  return "SHA256:" + text;
}

}  // namespace app::router_ssh
