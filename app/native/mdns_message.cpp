/*
 * Turns the bytes of a DNS response into the records a browse uses, and builds the queries it
 * sends. Parsing runs one Reader over the whole message: header, questions, then the records of
 * all three sections in one loop. A message is taken whole or not at all, so one malformed record
 * discards those read before it.
 */
#include "app/native/mdns_message.hpp"

#include <algorithm>

namespace app::native {
namespace {

namespace asio = boost::asio;

// A bounds-checked cursor whose failure sticks: a read past the end clears ok_ for good and yields
// 0 or an empty value. Callers can therefore read several fields in a row and test ok() once.
class Reader {
 public:
  explicit Reader(std::string_view m) : m_(m) {}
  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  void seek(std::size_t p) { pos_ = p; }
  std::uint16_t u16() {
    if (pos_ + 2 > m_.size()) return fail();
    const auto v = static_cast<std::uint16_t>(byte(pos_) << 8 | byte(pos_ + 1));
    pos_ += 2;
    return v;
  }
  void skip(std::size_t n) {
    if (pos_ + n > m_.size()) fail();
    pos_ += n;
  }
  // A domain name, its labels joined by dots and ended by one, following compression pointers.
  std::string name() {
    std::string out;
    std::size_t p = pos_;
    bool jumped = false;
    // Each label and each pointer costs one hop, so pointers that form a loop end in failure after
    // 64.
    for (int hops = 0; hops < 64; ++hops) {
      if (p >= m_.size()) break;
      const unsigned len = byte(p);
      if (len == 0) {
        // The cursor moves just once, past the closing zero or past the first pointer. What a
        // pointer leads to lies elsewhere in the message and must not shift it.
        if (!jumped) pos_ = p + 1;
        return out.empty() ? "." : out;
      }
      if ((len & 0xC0) == 0xC0) {
        if (p + 1 >= m_.size()) break;
        // A pointer is a 14-bit offset from the message's start: bytes C0 0C give 12, the first
        // byte after the header.
        const std::size_t target = (len & 0x3F) << 8 | byte(p + 1);
        if (!jumped) pos_ = p + 2;
        jumped = true;
        p = target;
        continue;
      }
      // Top bits 01 and 10 mark neither a label nor a pointer. The 255 limit counts the dots too.
      if ((len & 0xC0) != 0 || p + 1 + len > m_.size() || out.size() + len + 1 > 255) break;
      out.append(m_.substr(p + 1, len));
      out += '.';
      p += 1 + len;
    }
    fail();
    return {};
  }
  std::string_view bytes(std::size_t n) {
    if (pos_ + n > m_.size()) {
      fail();
      return {};
    }
    auto v = m_.substr(pos_, n);
    pos_ += n;
    return v;
  }

 private:
  // Through unsigned char, since a signed char would turn 0xC0 into a negative number.
  unsigned byte(std::size_t i) const { return static_cast<unsigned char>(m_[i]); }
  std::uint16_t fail() {
    ok_ = false;
    pos_ = m_.size();
    return 0;
  }
  std::string_view m_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

std::optional<MdnsRecords> parse_mdns_message(std::string_view message) {
  Reader r(message);
  r.u16();  // id
  const auto flags = r.u16();
  // Separate declarators are evaluated from left to right, so the counts come off in wire order.
  const auto questions = r.u16(), answers = r.u16(), authorities = r.u16(), additionals = r.u16();
  if (!r.ok() || !(flags & 0x8000)) return std::nullopt;  // not a response
  for (unsigned i = 0; i < questions && r.ok(); ++i) {
    r.name();
    r.skip(4);
  }
  MdnsRecords records;
  const unsigned total = answers + authorities + additionals;
  for (unsigned i = 0; i < total && r.ok(); ++i) {
    std::string name = r.name();
    const auto type = r.u16();
    r.u16();    // class, with the cache-flush bit
    r.skip(4);  // time to live: a browse lives seconds, so goodbyes change nothing it has seen
    const auto length = r.u16();
    if (!r.ok()) break;
    // Seeking to `end` after each record steps over unknown types and whatever a branch left
    // unread.
    const std::size_t end = r.pos() + length;
    if (end > message.size()) return std::nullopt;
    if (type == mdns_type::ptr) {
      records.pointers.push_back({std::move(name), r.name()});
    } else if (type == mdns_type::srv) {
      r.skip(4);  // priority, weight
      const auto port = r.u16();
      records.services.push_back({std::move(name), r.name(), port});
    } else if (type == mdns_type::a && length == 4) {
      const auto b = r.bytes(4);
      asio::ip::address_v4::bytes_type bytes;
      std::copy(b.begin(), b.end(), bytes.begin());
      records.addresses.push_back({std::move(name), asio::ip::address_v4(bytes)});
    } else if (type == mdns_type::aaaa && length == 16) {
      const auto b = r.bytes(16);
      asio::ip::address_v6::bytes_type bytes;
      std::copy(b.begin(), b.end(), bytes.begin());
      records.addresses.push_back({std::move(name), asio::ip::address_v6(bytes)});
    }
    r.seek(end);
  }
  if (!r.ok()) return std::nullopt;
  return records;
}

// Writes one question per type, each with the name in full: "_tcp.local." becomes 4 "_tcp" 5
// "local" 0.
std::string mdns_query(std::string_view name, std::initializer_list<std::uint16_t> types) {
  std::string out;
  const auto put16 = [&](unsigned v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
  };
  put16(0);  // id
  put16(0);  // a standard query
  put16(static_cast<unsigned>(types.size()));
  put16(0);
  put16(0);
  put16(0);
  for (auto type : types) {
    std::string_view rest = name;
    while (!rest.empty() && rest != ".") {
      const auto dot = rest.find('.');
      const auto label = rest.substr(0, dot);
      // Length and text are cut alike at 63; a larger length byte would set the top bits that mark
      // a pointer.
      out += static_cast<char>(std::min<std::size_t>(label.size(), 63));
      out.append(label.substr(0, 63));
      rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    out += '\0';
    put16(type);
    put16(1);  // IN
  }
  return out;
}

}  // namespace app::native
