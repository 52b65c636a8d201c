/*
 * Splits form text into pairs and decodes names and values. The split is made on the raw text,
 * before decoding, so an escaped separator such as %26 stays inside its name or value.
 */
#include "common/form_urlencoded.hpp"

#include "common/utf8_text.hpp"

namespace common {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string form_urldecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      // For %2B this is 2 * 16 + 11 = 43, a plus sign, which stays one because output is not read
      // again.
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  // Runs on the whole result, so a character may mix raw and escaped bytes.
  return decode_utf8_lossy(bytes);
}

std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  // At equality, after a trailing "&" or for empty text, the piece is empty and is skipped.
  while (start <= text.size()) {
    const auto end = text.find('&', start);
    const std::string_view piece =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!piece.empty()) {
      const auto eq = piece.find('=');
      if (eq == std::string_view::npos) {
        pairs.emplace_back(form_urldecode(piece), std::string());
      } else {
        pairs.emplace_back(form_urldecode(piece.substr(0, eq)), form_urldecode(piece.substr(eq + 1)));
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return pairs;
}

}  // namespace common
