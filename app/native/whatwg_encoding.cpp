/*
 * Decodes bytes to UTF-8 by the name of an encoding, and finds that name from a charset label or a
 * Content-Type value. A caller would go from charset_of_content_type through encoding_for_label to
 * decode_with_bom, which looks for a byte-order mark first and then picks a decoder: the UTF-16
 * one here, a table for single-byte encodings, iconv for the East Asian ones, or lossy UTF-8.
 * Malformed input does not fail; it leaves U+FFFD in the text.
 */
#include "app/native/whatwg_encoding.hpp"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "app/native/whatwg_encoding_tables.hpp"
#include "common/utf8_text.hpp"

namespace app::native {
namespace {

constexpr std::string_view replacement = "\uFFFD";

bool ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
// Changes ASCII letters only and so does not depend on the locale.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  std::optional<char16_t> lead;  // a high surrogate waiting for its partner
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    const char16_t unit = big_endian ? static_cast<char16_t>(b0 << 8 | b1) : static_cast<char16_t>(b1 << 8 | b0);
    if (lead) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // Each surrogate gives ten bits above 0x10000: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200
        // = U+1F600.
        common::append_utf8(out, 0x10000 + ((static_cast<char32_t>(*lead) - 0xD800) << 10) + (unit - 0xDC00));
        lead.reset();
        continue;
      }
      // The lone high surrogate is replaced, and the current unit is then judged on its own: it
      // may be an ordinary character or a new lead.
      out += replacement;
      lead.reset();
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += replacement;
    } else {
      common::append_utf8(out, unit);
    }
  }
  // A waiting surrogate and an odd last byte together give one replacement, not two.
  if (lead || i < bytes.size()) out += replacement;
  return out;
}

std::string decode_single_byte(std::string_view bytes, const encoding_tables::SingleByteIndex& index) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // The tables start at byte 0x80; lower bytes are ASCII and are copied.
    if (b < 0x80) {
      out += c;
    } else if (const char16_t cp = index.code_points[b - 0x80]; cp == 0xFFFF) {
      out += replacement;
    } else {
      common::append_utf8(out, cp);
    }
  }
  return out;
}

// The East Asian encodings through the C library's converters (the nearest of each to the
// standard's decoder): a byte they cannot take becomes U+FFFD and decoding goes on after it.
std::string decode_with_iconv(std::string_view bytes, const char* charset) {
  iconv_t cd = ::iconv_open("UTF-8", charset);
  // When the C library lacks the converter, the bytes are read as UTF-8 rather than refused.
  if (cd == reinterpret_cast<iconv_t>(-1)) return common::decode_utf8_lossy(bytes);
  std::string out;
  // iconv takes a pointer to non-const input, hence the copy.
  std::string in(bytes);
  char* in_ptr = in.data();
  std::size_t in_left = in.size();
  char chunk[4096];
  while (in_left > 0) {
    char* out_ptr = chunk;
    std::size_t out_left = sizeof chunk;
    const std::size_t rc = ::iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    // Whatever was converted before a stop is kept, so this comes before the result is examined.
    out.append(chunk, static_cast<std::size_t>(out_ptr - chunk));
    if (rc != static_cast<std::size_t>(-1)) break;
    // The chunk is full and nothing is wrong with the input; the next round goes on from in_ptr
    // with an empty chunk.
    if (errno == E2BIG) continue;
    out += replacement;
    // Must leave the loop: the cut-off bytes stay in in_left, and another round would stop at the
    // same place.
    if (errno == EINVAL) break;  // a sequence cut off at the end
    ++in_ptr;                    // EILSEQ: skip the byte
    --in_left;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // A last call without input makes the converter write out anything it still holds back.
  char* out_ptr = chunk;
  std::size_t out_left = sizeof chunk;
  ::iconv(cd, nullptr, nullptr, &out_ptr, &out_left);
  out.append(chunk, static_cast<std::size_t>(out_ptr - chunk));
  ::iconv_close(cd);
  return out;
}

}  // namespace

std::optional<std::string_view> encoding_for_label(std::string_view label) {
  while (!label.empty() && ascii_space(label.front())) label.remove_prefix(1);
  while (!label.empty() && ascii_space(label.back())) label.remove_suffix(1);
  std::string key;
  for (char c : label) key += lower(c);
  const auto& table = encoding_tables::labels;
  // The binary search relies on the table being sorted by lower-case label; the row found may be
  // the next larger one, hence the comparison after it.
  auto it =
      std::lower_bound(table.begin(), table.end(), key,
                       [](const encoding_tables::EncodingLabel& row, const std::string& k) { return row.label < k; });
  if (it == table.end() || it->label != key) return std::nullopt;
  return it->encoding;
}

std::string decode_with_bom(std::string_view bytes, std::string_view encoding) {
  // The marks come before the name is looked at, so a body starting with FF FE is UTF-16LE even
  // when its label says otherwise.
  if (bytes.starts_with("\xEF\xBB\xBF")) return common::decode_utf8_lossy(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), true);

  if (encoding == "UTF-16LE") return decode_utf16(bytes, false);
  if (encoding == "UTF-16BE") return decode_utf16(bytes, true);
  // Any non-empty input becomes a single U+FFFD, whatever its length.
  if (encoding == "replacement") return bytes.empty() ? std::string() : std::string(replacement);
  if (encoding == "x-user-defined") {
    std::string out;
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      // High bytes map into the private use area: 0x80 becomes U+F780 and 0xFF becomes U+F7FF.
      common::append_utf8(out, b < 0x80 ? b : 0xF780 + b - 0x80);
    }
    return out;
  }
  for (const auto& index : encoding_tables::single_byte) {
    if (index.encoding == encoding) return decode_single_byte(bytes, index);
  }
  // GBK's decoder is gb18030's; the standard's Shift_JIS and EUC-KR are Microsoft's code pages.
  if (encoding == "GBK" || encoding == "gb18030") return decode_with_iconv(bytes, "GB18030");
  if (encoding == "Big5") return decode_with_iconv(bytes, "BIG5-HKSCS");
  if (encoding == "EUC-JP") return decode_with_iconv(bytes, "EUC-JP");
  if (encoding == "ISO-2022-JP") return decode_with_iconv(bytes, "ISO-2022-JP");
  if (encoding == "Shift_JIS") return decode_with_iconv(bytes, "CP932");
  if (encoding == "EUC-KR") return decode_with_iconv(bytes, "CP949");
  // Reached for UTF-8 and for any name not matched above.
  return common::decode_utf8_lossy(bytes);
}

std::optional<std::string> charset_of_content_type(std::string_view value) {
  // type "/" subtype, then parameters "; name=value" (a value may be a quoted string).
  const auto token_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  };
  std::size_t p = 0;
  const auto skip_space = [&] {
    while (p < value.size() && (value[p] == ' ' || value[p] == '\t')) ++p;
  };
  const auto token = [&] {
    const std::size_t start = p;
    while (p < value.size() && token_char(value[p])) ++p;
    return value.substr(start, p - start);
  };
  skip_space();
  // The conditions run left to right and move p, so their order is the grammar: type, slash,
  // subtype.
  if (token().empty() || p >= value.size() || value[p++] != '/' || token().empty()) return std::nullopt;
  std::optional<std::string> charset;
  while (true) {
    skip_space();
    if (p >= value.size()) break;
    if (value[p++] != ';') return std::nullopt;
    skip_space();
    // A semicolon with nothing after it is accepted.
    if (p >= value.size()) break;
    std::string name;
    for (char c : token()) name += lower(c);
    if (name.empty() || p >= value.size() || value[p++] != '=') return std::nullopt;
    std::string param;
    if (p < value.size() && value[p] == '"') {
      ++p;
      bool closed = false;
      while (p < value.size()) {
        const char c = value[p++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (c == '\\' && p < value.size()) {
          param += value[p++];
        } else {
          param += c;
        }
      }
      if (!closed) return std::nullopt;
    } else {
      param = std::string(token());
      if (param.empty()) return std::nullopt;
    }
    // The first charset wins; later ones are still parsed, and a malformed one still rejects the
    // whole value.
    if (name == "charset" && !charset) charset = std::move(param);
  }
  return charset;
}

}  // namespace app::native
