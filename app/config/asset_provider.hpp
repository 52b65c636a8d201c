#pragma once

// The embedded front end: a table of brotli-compressed files keyed by path, the script hashes of
// the content policy and the per-page hashes, all constant data of the program, and the provider
// that reads them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/config/content_policy.hpp"

namespace app {

// One file of the built front end.
struct EmbeddedAsset {
  std::string_view path;               // "/" + its path in the built folder, e.g. "/index.html"
  std::span<const std::uint8_t> data;  // one brotli stream
  std::size_t size;                    // the uncompressed size, a hint for the decoder
};

// Hashes that hold for one page alone.
struct PageHashes {
  std::string_view path;
  std::span<const CspHash> hashes;
};

// The three tables, referred to, not owned: the files sorted by path (byte order, so the lookup
// is a binary search and nothing is built at start), every script's hash, and the pages' own.
struct AppAssets {
  std::span<const EmbeddedAsset> files;
  std::span<const CspHash> script_hashes;
  std::span<const PageHashes> page_hashes;
};

// The tables built into this program (the front end's production build).
AppAssets embedded_app_assets();

// Read-only; every call decompresses afresh, with its own buffer, so requests are independent.
class AssetProvider {
 public:
  explicit AssetProvider(AppAssets assets) : assets_(assets) {}

  // The whole file, decompressed; nothing for a missing path or a stream that does not decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;
  // Every script hash, then the page's own ones when it has an entry.
  std::vector<CspHash> page_hashes(std::string_view path) const;
  // Every file with its compressed bytes, in table order.
  std::span<const EmbeddedAsset> list() const { return assets_.files; }

  const AppAssets& tables() const { return assets_; }

 private:
  AppAssets assets_;
};

// Brotli decoding of one whole stream; nothing when it is damaged or truncated.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream, std::size_t size_hint);

}  // namespace app
