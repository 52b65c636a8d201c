#pragma once

// A small asset table for the app's tests, made the way the build makes the real one: each file
// one brotli stream, the paths sorted, a hash record per script.

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/config/asset_provider.hpp"

namespace testing_support {

inline std::vector<std::uint8_t> brotli_compress(std::string_view content) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                        reinterpret_cast<const std::uint8_t*>(content.data()), &size, out.data());
  out.resize(size);
  return out;
}

inline std::string sha256_source(std::string_view content) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
  std::string b64(44, '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, sizeof digest);
  return "'sha256-" + b64 + "'";
}

// Owns the bytes the table's spans refer to; keep it alive as long as the provider.
class AssetFixture {
 public:
  // `raw` entries are stored as given instead of compressed (a damaged stream).
  explicit AssetFixture(std::initializer_list<std::pair<std::string, std::string>> files,
                        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> raw = {}) {
    for (auto& [path, content] : files) {
      entries_.push_back({path, brotli_compress(content), content.size()});
      if (path.ends_with(".js") || path.ends_with(".mjs")) hash_texts_.push_back(sha256_source(content));
      if (path.ends_with(".html")) page_paths_.push_back(path);
    }
    for (auto& [path, bytes] : raw) entries_.push_back({path, bytes, 64});
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    for (const auto& e : entries_) assets_.push_back({e.path, e.data, e.size});
    for (const auto& h : hash_texts_) hashes_.push_back({app::HashKind::script, h});
    for (const auto& p : page_paths_) pages_.push_back({p, {}});
  }

  AssetFixture(const AssetFixture&) = delete;
  AssetFixture& operator=(const AssetFixture&) = delete;

  app::AppAssets tables() const { return {assets_, hashes_, pages_}; }
  app::AssetProvider provider() const { return app::AssetProvider(tables()); }

 private:
  struct Entry {
    std::string path;
    std::vector<std::uint8_t> data;
    std::size_t size;
  };
  std::vector<Entry> entries_;
  std::deque<std::string> hash_texts_, page_paths_;
  std::vector<app::EmbeddedAsset> assets_;
  std::vector<app::CspHash> hashes_;
  std::vector<app::PageHashes> pages_;
};

}  // namespace testing_support
