#pragma once

// The one writer of JSON records. A record declares its members once, in a table of MemberSpec rows
// (json_record.hpp reads by the same table); written, it becomes an ordered_json object in declared
// member order. Views the hub only shows (status, devices, replies) are tables of written members:
// always shown, shown only when present, or computed from the record.

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace hub::json {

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

// Records are found through `record_spec`, declared beside each record type:
// `const json::RecordSpec& record_spec(std::type_identity<T>)`.
template <class T>
concept Record = requires {
  { record_spec(std::type_identity<T>{}) } -> std::same_as<const RecordSpec&>;
};

// The record as an ordered_json object, members in declared order, those written as none left out.
inline nlohmann::ordered_json write_record(const RecordSpec& spec, const void* record) {
  auto out = nlohmann::ordered_json::object();
  for (const auto& m : spec.members) {
    if (auto value = m.write(record)) out[std::string(m.name)] = std::move(*value);
  }
  return out;
}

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

}  // namespace hub::json

namespace hub {

// The record as an ordered_json object, members in declared order.
template <json::Record T>
nlohmann::ordered_json to_ordered_json(const T& record) {
  return json::write_value(record);
}

}  // namespace hub
