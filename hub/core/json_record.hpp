#pragma once

// The one strict reader (and writer) of JSON records. Every record the hub reads from JSON (hub.json,
// request bodies, relay frames, the cloud's answers) declares its members once, in a table of
// MemberSpec rows; this engine applies the same rules to all of them:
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
//
// Writing uses the same table: a record becomes an ordered_json object in declared member order.
// Views the hub only shows (status, devices, replies) are tables of written members: always shown,
// shown only when present, or computed from the record; the reader skips such members.

#include <cmath>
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

namespace hub::json {

inline constexpr std::size_t max_nesting = 128;

enum class Kind {
  required,   // must be present; null refused
  optional,   // absent or null: not given (the member is a std::optional)
  defaulted,  // absent: the record's default stays; null refused
};

class Reader;

struct MemberSpec {
  std::string_view name;
  Kind kind;
  // Reads the value at the cursor into the record's member; none for a member only written.
  bool (*read)(Reader&, void* record);
  // The member's value, or none to leave it out.
  std::optional<nlohmann::ordered_json> (*write)(const void* record);
};

struct RecordSpec {
  std::string_view name;  // "RouterConfig": faults say "struct RouterConfig"
  std::span<const MemberSpec> members;
  std::size_t positional_min;  // values the array form must hold at least
};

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

// Value readers, one per held type. Records are found through `record_spec`, declared beside each
// record type: `const json::RecordSpec& record_spec(std::type_identity<T>)`.
template <class T>
concept Record = requires {
  { record_spec(std::type_identity<T>{}) } -> std::same_as<const RecordSpec&>;
};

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

nlohmann::ordered_json write_record(const RecordSpec& spec, const void* record);

inline nlohmann::ordered_json write_value(const std::string& v) {
  return v;
}
inline nlohmann::ordered_json write_value(bool v) {
  return v;
}
// A number that is not finite is null: the text would say null anyway, and the value says so too.
inline nlohmann::ordered_json write_value(double v) {
  return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json();
}
inline nlohmann::ordered_json write_value(std::int64_t v) {
  return v;
}
inline nlohmann::ordered_json write_value(std::uint64_t v) {
  return v;
}
inline nlohmann::ordered_json write_value(std::uint32_t v) {
  return v;
}
inline nlohmann::ordered_json write_value(std::uint16_t v) {
  return v;
}

template <Record T>
nlohmann::ordered_json write_value(const T& v) {
  return write_record(record_spec(std::type_identity<T>{}), &v);
}

template <class T>
nlohmann::ordered_json write_value(const std::vector<T>& v) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& item : v) out.push_back(write_value(item));
  return out;
}

template <class T>
nlohmann::ordered_json write_value(const std::optional<T>& v) {
  return v ? write_value(*v) : nlohmann::ordered_json();
}

// Table rows from pointers to members.
namespace detail {
template <class M>
struct member_pointer;
template <class R, class V>
struct member_pointer<V R::*> {
  using record = R;
  using value = V;
};
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <auto Ptr>
bool read_thunk(Reader& r, void* record) {
  using R = typename member_pointer<decltype(Ptr)>::record;
  return read_value(r, static_cast<R*>(record)->*Ptr);
}
template <auto Ptr>
std::optional<nlohmann::ordered_json> write_thunk(const void* record) {
  using R = typename member_pointer<decltype(Ptr)>::record;
  return write_value(static_cast<const R*>(record)->*Ptr);
}
template <auto Ptr>
std::optional<nlohmann::ordered_json> write_present_thunk(const void* record) {
  using R = typename member_pointer<decltype(Ptr)>::record;
  const auto& value = static_cast<const R*>(record)->*Ptr;
  if (!value) return std::nullopt;
  return write_value(*value);
}

template <class F>
struct computed_writer;
template <class R, class J>
struct computed_writer<J (*)(const R&)> {
  using record = R;
};
template <auto Fn>
std::optional<nlohmann::ordered_json> computed_thunk(const void* record) {
  using R = typename computed_writer<decltype(Fn)>::record;
  return Fn(*static_cast<const R*>(record));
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

// Members of written-only views.
// Always written; an absent optional is null.
template <auto Ptr>
constexpr MemberSpec shown(std::string_view name) {
  return {name, Kind::defaulted, nullptr, &detail::write_thunk<Ptr>};
}
// Written when the optional holds a value, else left out.
template <auto Ptr>
constexpr MemberSpec when_present(std::string_view name) {
  static_assert(detail::is_optional<typename detail::member_pointer<decltype(Ptr)>::value>,
                "a member shown when present is held as std::optional");
  return {name, Kind::defaulted, nullptr, &detail::write_present_thunk<Ptr>};
}
// Written from the whole record by `Fn(const R&)`, giving the value, or none to leave it out.
template <auto Fn>
constexpr MemberSpec computed(std::string_view name) {
  return {name, Kind::defaulted, nullptr, &detail::computed_thunk<Fn>};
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

// The record as an ordered_json object, members in declared order.
template <json::Record T>
nlohmann::ordered_json to_ordered_json(const T& record) {
  return json::write_value(record);
}

}  // namespace hub
