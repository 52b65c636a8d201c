#pragma once

// Builds protobuf wire bytes by hand, so tests can send exactly the bytes a case needs (wrong
// wire types, cut lengths, repeated fields) that no generated encoder would write.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace testing_support::pb {

inline std::string varint(std::uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
  return out;
}

inline std::string key(std::uint32_t field, int wire_type) {
  return varint((static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint64_t>(wire_type));
}

inline std::string uint_field(std::uint32_t field, std::uint64_t value) {
  return key(field, 0) + varint(value);
}

inline std::string bytes_field(std::uint32_t field, std::string_view content) {
  return key(field, 2) + varint(content.size()) + std::string(content);
}

inline std::string float_field(std::uint32_t field, float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  std::string out = key(field, 5);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}

inline std::string double_field(std::uint32_t field, double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  std::string out = key(field, 1);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}

// A `Response` whose `kind` is a status answer with the given content.
inline std::string status_answer(std::string_view content) {
  return bytes_field(2004, content);
}

inline std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

}  // namespace testing_support::pb
