#pragma once

// The one strict reader of JSON records (json_write.hpp writes them). Every record the hub reads
// from JSON (hub.json, request bodies, relay frames, the cloud's answers) declares its members
// once, in a table of MemberSpec rows; this engine applies the same rules to all of them:
//   - members matched by exact, case-sensitive name; other members skipped (well-formed, any depth);
//   - a member given twice refused, also when the first was null;
//   - null refused except for optional members;
//   - integers checked for width and sign, floats any JSON number;
//   - absent members left at the record's default, or the first absent required member refused;
//   - the positional form: an array giving the members in declared order;
//   - records and lists nested at most 128 deep (skipped values are not limited);
//   - nothing but white space after the value.
// A fault is one text with line and column. Fault texts never quote a string value, so a token or
// key in a hand-edited file can never reach the log through them.
// Members only written (those of views) are skipped.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/core/json_write.hpp"

namespace hub::json {

inline constexpr std::size_t max_nesting = 128;

// A positioned cursor over one JSON text. Value readers stop at the first fault, which the reader
// keeps; every reading function returns false once a fault is kept.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The whole text as one record of `spec`, followed only by white space.
  bool read_whole(const RecordSpec& spec, void* record);

  bool read_record(const RecordSpec& spec, void* record);
  bool read_string(std::string& out);
  bool read_bool(bool& out);
  bool read_double(double& out);
  bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected);
  bool read_signed(std::int64_t& out);

  // A list: begin_list, then list_next before each element until it sets `more` false.
  bool begin_list();
  bool list_next(bool& first, bool& more);

  const std::string& fault() const { return fault_; }

 private:
  enum class Token { end, object, array, string, number, boolean, null, invalid };
  struct Number {
    std::string_view text;
    bool negative = false;
    bool integral = false;  // no fraction or exponent, and within 64 bits
    std::uint64_t magnitude = 0;
  };
  struct Context {
    const RecordSpec* record = nullptr;
    std::string_view member;
  };

  void skip_ws();
  Token peek();
  bool enter();
  bool read_object_form(const RecordSpec& spec, void* record);
  bool read_array_form(const RecordSpec& spec, void* record);
  bool read_member(const RecordSpec& spec, std::size_t index, void* record);
  bool settle_absent(const RecordSpec& spec, std::uint64_t seen, void* record);
  bool parse_string(std::string* out);
  bool parse_literal(std::string_view word);
  bool parse_number(Number& out);
  bool skip_value();
  bool skip_scalar();

  bool fail_at(std::size_t pos, std::string message);
  bool syntax(std::string_view what);
  bool end_of_input();
  bool invalid_type(std::string_view expected);
  bool invalid_value(const Number& n, std::string_view expected);
  std::string where() const;  // " in member `m` of struct R", or empty at the top

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  Context context_;
  std::string key_;
  std::string fault_;
};

// Value readers, one per held type; records are found through `record_spec`.
inline bool read_value(Reader& r, std::string& out) {
  return r.read_string(out);
}
inline bool read_value(Reader& r, bool& out) {
  return r.read_bool(out);
}
inline bool read_value(Reader& r, double& out) {
  return r.read_double(out);
}
inline bool read_value(Reader& r, std::int64_t& out) {
  return r.read_signed(out);
}
inline bool read_value(Reader& r, std::uint64_t& out) {
  return r.read_unsigned(out, UINT64_MAX, "u64");
}
inline bool read_value(Reader& r, std::uint32_t& out) {
  std::uint64_t v = 0;
  if (!r.read_unsigned(v, UINT32_MAX, "u32")) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}
inline bool read_value(Reader& r, std::uint16_t& out) {
  std::uint64_t v = 0;
  if (!r.read_unsigned(v, UINT16_MAX, "u16")) return false;
  out = static_cast<std::uint16_t>(v);
  return true;
}

template <Record T>
bool read_value(Reader& r, T& out) {
  T fresh{};  // a nested record starts from its own defaults, not from the enclosing record's
  if (!r.read_record(record_spec(std::type_identity<T>{}), &fresh)) return false;
  out = std::move(fresh);
  return true;
}

template <class T>
bool read_value(Reader& r, std::vector<T>& out) {
  std::vector<T> items;
  if (!r.begin_list()) return false;
  for (bool first = true, more = true;;) {
    if (!r.list_next(first, more)) return false;
    if (!more) break;
    T item{};
    if (!read_value(r, item)) return false;
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return true;
}

// Null never reaches here: the engine settles it for optional members.
template <class T>
bool read_value(Reader& r, std::optional<T>& out) {
  T value{};
  if (!read_value(r, value)) return false;
  out = std::move(value);
  return true;
}

// Table rows from pointers to members.
namespace detail {
template <auto Ptr>
bool read_thunk(Reader& r, void* record) {
  using R = typename member_pointer<decltype(Ptr)>::record;
  return read_value(r, static_cast<R*>(record)->*Ptr);
}
}  // namespace detail

template <auto Ptr>
constexpr MemberSpec member(std::string_view name, Kind kind) {
  return {name, kind, &detail::read_thunk<Ptr>, &detail::write_thunk<Ptr>};
}
template <auto Ptr>
constexpr MemberSpec required(std::string_view name) {
  static_assert(!detail::is_optional<typename detail::member_pointer<decltype(Ptr)>::value>);
  return member<Ptr>(name, Kind::required);
}
template <auto Ptr>
constexpr MemberSpec optional(std::string_view name) {
  static_assert(detail::is_optional<typename detail::member_pointer<decltype(Ptr)>::value>,
                "an optional member is held as std::optional");
  return member<Ptr>(name, Kind::optional);
}
template <auto Ptr>
constexpr MemberSpec defaulted(std::string_view name) {
  static_assert(!detail::is_optional<typename detail::member_pointer<decltype(Ptr)>::value>);
  return member<Ptr>(name, Kind::defaulted);
}

// The fault text of reading `text` as `spec`, or none when it read.
std::optional<std::string> read_document(std::string_view text, const RecordSpec& spec, void* record);

}  // namespace hub::json

namespace hub {

// Reads body bytes (any length, empty allowed) as the record T, or the reader's one fault text.
template <json::Record T>
std::expected<T, std::string> parse_json_body(std::string_view bytes) {
  T out{};
  if (auto fault = json::read_document(bytes, record_spec(std::type_identity<T>{}), &out)) {
    return std::unexpected(std::move(*fault));
  }
  return out;
}

}  // namespace hub
