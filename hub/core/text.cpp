/*
 * Trims, counts and cuts UTF-8 by stepping through it with common::decode_utf8, which moves the
 * position past one character or invalid sequence per call. The letter-case functions and the line
 * splitter work on single bytes instead, which is sound because ASCII bytes do not occur inside a
 * multi-byte UTF-8 character. The functions that return views point into the caller's text, so
 * that text must outlive them.
 */
#include "hub/core/text.hpp"

#include "common/utf8_text.hpp"

namespace hub {

bool is_unicode_whitespace(char32_t c) {
  // The range from 0x2000 stops at 0x200A, so the zero-width space 0x200B is kept as text.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    const auto c = common::decode_utf8(text, next);
    // An undecodable byte stops the trim, and begin has not yet moved past it.
    if (!c || !is_unicode_whitespace(*c)) break;
    begin = next;
  }
  // Scan forward, remembering where the last non-white character ended.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const auto c = common::decode_utf8(text, pos);
    // Inner white space is kept because a later visible character moves end past it: "  a b "
    // gives begin 2 and end 5, so "a b".
    if (!c || !is_unicode_whitespace(*c)) end = pos;
  }
  return text.substr(begin, end - begin);
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) common::decode_utf8(text, pos);
  return count;
}

std::string_view truncate_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  // Stops on a character boundary: two characters of "h\xC3\xA9llo" end at byte 3.
  for (std::size_t count = 0; count < n && pos < text.size(); ++count) common::decode_utf8(text, pos);
  return text.substr(0, pos);
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string_view> split_line_breaks(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The tail is pushed even when empty, so the result has at least one piece.
  pieces.push_back(text.substr(start));
  return pieces;
}

std::optional<std::string> trimmed_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string(trim_unicode(*text));
}

}  // namespace hub
