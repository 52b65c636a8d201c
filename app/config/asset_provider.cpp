/*
 * Finds embedded files by path and unpacks them on demand. AssetProvider::get searches the sorted
 * table and passes the entry's bytes and recorded size to brotli_decode, which grows its own
 * output buffer until the stream ends. page_hashes reads the other two tables and decodes nothing.
 */
#include "app/config/asset_provider.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace app {

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream, std::size_t size_hint) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  // The floor of 64 keeps the buffer from starting empty, since doubling zero would never give the
  // decoder room. A hint of 0 grows as 64, 128, 256.
  out.resize(std::max<std::size_t>(size_hint, 64));
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t written = 0;
  for (;;) {
    // Recomputed each round because the resize below may move the buffer. The input pointer and
    // count carry over, so decoding resumes where it paused.
    std::size_t available_out = out.size() - written;
    std::uint8_t* next_out = out.data() + written;
    auto result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    written = static_cast<std::size_t>(next_out - out.data());
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean the entry is not one stream.
      if (available_in != 0) return std::nullopt;
      out.resize(written);
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    // An error, or input that ends before the stream does.
    return std::nullopt;
  }
}

std::optional<std::vector<std::uint8_t>> AssetProvider::get(std::string_view path) const {
  auto files = assets_.files;
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  // The search yields the first path not less than the wanted one, so equality still has to be
  // checked.
  if (it == files.end() || it->path != path) return std::nullopt;
  return brotli_decode(it->data, it->size);
}

std::vector<CspHash> AssetProvider::page_hashes(std::string_view path) const {
  std::vector<CspHash> out(assets_.script_hashes.begin(), assets_.script_hashes.end());
  for (const auto& page : assets_.page_hashes) {
    if (page.path == path) out.insert(out.end(), page.hashes.begin(), page.hashes.end());
  }
  return out;
}

}  // namespace app
