// Fuzz target: what a release host serves the desktop app: the updater's release description and
// the signature file it names, a hub release's checksum list and its signature (as it is or in
// base64), read as the app reads them and checked against the test updater key.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/addons/release_description.hpp"
#include "app/native/release_check.hpp"
#include "common/minisign.hpp"
#include "common/sha256.hpp"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// The test updater key's line (testing/update_keys/updater.pub).
constexpr std::string_view test_key_line = "RWSjF8ORT3AJtbT7wbeK1tiwban3ffy6kR5jXoDmQ/2qLGufDw9ckl5r";

void check_signature_text(std::string_view text, const common::MinisignPublicKey& key) {
  const auto signature = common::parse_minisign_signature(text);
  if (!signature) {
    require(!signature.error().empty());
    return;
  }
  require(signature->trusted_comment.find('\n') == std::string::npos);
  (void)common::verify_minisign(key, *signature, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const auto key = common::parse_minisign_public_key(test_key_line);
  require(key.has_value());

  const app::SemVer current{1, 0, 119, "", ""};
  const auto release = app::read_release_description(input, current, "linux-x86_64");
  if (!release) {
    require(!release.error().empty());
  } else if (*release) {
    const auto& offer = **release;
    require(offer.url.starts_with("https://"));
    const auto version = app::parse_semver(offer.version);
    require(version && app::compare_semver(*version, current) > 0);
    require(offer.description.is_object());
    check_signature_text(offer.signature, *key);
  }

  check_signature_text(input, *key);
  if (const auto other = common::parse_minisign_public_key(input)) require(other->key_id.size() == 8);
  if (const auto bytes = common::decode_base64(input)) require(bytes->size() <= input.size());

  // A hub release: the bytes as its signature file, and as its checksum list.
  (void)app::native::verify_checksum_list(test_key_line, "list", input);
  if (const auto digest = app::native::find_release_digest(input, "ovik-hub")) {
    require(common::is_sha256_hex(*digest));
  }
  return 0;
}
