#pragma once

// SSH public keys as text: the base64 that OpenSSH writes a key blob in, and the fingerprint it
// shows for one.

#include <optional>
#include <string>
#include <string_view>

namespace app::router_ssh {

std::string encode_base64(std::string_view bytes);

// Only the canonical padded form that encode_base64() writes.
std::optional<std::string> decode_base64(std::string_view text);

// A public-key blob's fingerprint as OpenSSH prints it: "SHA256:" and the unpadded base64 of its
// SHA-256 digest.
std::string host_key_fingerprint(std::string_view blob);

}  // namespace app::router_ssh
