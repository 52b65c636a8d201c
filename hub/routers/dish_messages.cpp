/*
 * Encodes the small Protobuf requests sent to the dish and decodes its answers by hand, without
 * generated code. decode_dish_response sets one Wire cursor over the input and runs
 * decode_response; for each nested message read_message picks a decode overload, and each of those
 * loops through decode_fields. All of them move the same cursor, so a reader must consume exactly
 * its own field before the next key can be read. Failures return as values, gathering the field
 * names they pass on the way out, and the first one ends the whole decoding.
 */
#include "hub/routers/dish_messages.hpp"

#include <cstring>
#include <utility>
#include <vector>

#include "common/utf8_text.hpp"

namespace hub {
namespace {

// The values are the low three bits of a field's key, so Wire::key can cast to this type once it
// has refused 6 and 7.
enum class WireType : std::uint8_t {
  varint = 0,
  sixty_four = 1,
  delimited = 2,
  start_group = 3,
  end_group = 4,
  thirty_two = 5
};

// These names appear in the text of expect_type, such as "invalid wire type: Varint (expected
// LengthDelimited)".
const char* wire_type_name(WireType type) {
  switch (type) {
    case WireType::varint:
      return "Varint";
    case WireType::sixty_four:
      return "SixtyFourBit";
    case WireType::delimited:
      return "LengthDelimited";
    case WireType::start_group:
      return "StartGroup";
    case WireType::end_group:
      return "EndGroup";
    case WireType::thirty_two:
      return "ThirtyTwoBit";
  }
  return "";
}

struct Failure {
  // Only the pointers are kept, so the names must outlive the failure; the callers here pass
  // string literals.
  std::vector<const char*> path;  // "Message.field", innermost first
  std::string description;
};

// Every step returns its failure, or none when it went well.
using Fail = std::optional<Failure>;

// Starts with an empty path, as the reader that fails does not know which field it was reading
// for. in_field adds that.
Fail fail(std::string description) {
  return Failure{{}, std::move(description)};
}

// The failure of a field, with its own pair added on the way out.
Fail in_field(Fail failure, const char* pair) {
  // Does nothing on success, so a reader's result can be wrapped without testing it first. Each
  // enclosing message appends its own pair after the inner ones.
  if (failure) failure->path.push_back(pair);
  return failure;
}

struct Key {
  std::uint32_t field = 0;
  WireType type = WireType::varint;
};

// Every read checks what remains of the whole input. A nested message is not cut to its length:
// its fields read on as long as the input lasts, and the message then fails when its last field
// ended anywhere but at the length it was announced with.
class Wire {
 public:
  // The cursor does not copy the input, which must stay alive while it is read.
  explicit Wire(std::string_view input)
      : data_(reinterpret_cast<const std::uint8_t*>(input.data())), size_(input.size()) {}

  std::size_t pos() const { return pos_; }
  std::size_t size() const { return size_; }
  // Cannot wrap, because pos_ stays at or below size_. The 64-bit result lets an announced length
  // be compared before it is narrowed.
  std::uint64_t remaining() const { return size_ - pos_; }

  // Reads seven bits per byte, lowest group first, until a byte below 0x80 ends the number: E2 3E
  // gives 0x62 | (0x3E << 7) = 8034. The position moves only on success.
  Fail varint(std::uint64_t& value) {
    value = 0;
    for (std::size_t i = 0; i < 10; ++i) {
      if (pos_ + i >= size_) return fail("invalid varint");
      const std::uint8_t byte = data_[pos_ + i];
      // Nine bytes already carry 63 bits, so the tenth has room for a single one. A larger byte
      // would overflow 64 bits or announce an eleventh byte.
      if (i == 9 && byte > 1) return fail("invalid varint");
      value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
      if (byte < 0x80) {
        pos_ += i + 1;
        return std::nullopt;
      }
    }
    return fail("invalid varint");
  }

  // Splits a key into its wire type, the low three bits, and its field number, the rest: 8034 is
  // type 2 and field 1004. Field number 0 is not allowed in Protobuf and is refused.
  Fail key(Key& key) {
    std::uint64_t value = 0;
    if (auto f = varint(value)) return f;
    // Checked before the casts below, so that an oversized key is reported rather than cut down to
    // some other field's number.
    if (value > 0xFFFFFFFFu) return fail("invalid key value: " + std::to_string(value));
    const auto type = static_cast<std::uint8_t>(value & 7);
    if (type > 5) return fail("invalid wire type value: " + std::to_string(type));
    key.type = static_cast<WireType>(type);
    key.field = static_cast<std::uint32_t>(value >> 3);
    if (key.field == 0) return fail("invalid tag value: 0");
    return std::nullopt;
  }

  // Takes the next bytes, or just steps over them when no output is given. The view handed out
  // points into the input.
  Fail bytes(std::uint64_t count, std::string_view* out = nullptr) {
    // The count comes from the input and can be any 64-bit number. Comparing it with what remains,
    // before the cast and the addition, keeps pos_ within size_.
    if (count > remaining()) return fail("buffer underflow");
    if (out) *out = std::string_view(reinterpret_cast<const char*>(data_ + pos_), static_cast<std::size_t>(count));
    pos_ += static_cast<std::size_t>(count);
    return std::nullopt;
  }

  // Builds the number from little-endian bytes by shifting, so the result does not depend on the
  // machine's byte order. The width can be at most 8, the size of the value.
  Fail fixed(std::size_t width, std::uint64_t& value) {
    std::string_view raw;
    if (auto f = bytes(width, &raw)) return f;
    value = 0;
    for (std::size_t i = 0; i < width; ++i)
      value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(raw[i])) << (8 * i);
    return std::nullopt;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// How many levels may be nested below the outermost message. The known messages go only two deep,
// as in Response, DishGetStatusResponse, DeviceInfo, so it is nested unknown groups that can use
// it up.
constexpr int recursion_budget = 100;

// Called before a value is read, since a known field number with another wire type would make the
// reader misjudge how many bytes to take.
Fail expect_type(const Key& key, WireType expected) {
  if (key.type == expected) return std::nullopt;
  return fail(std::string("invalid wire type: ") + wire_type_name(key.type) + " (expected " + wire_type_name(expected) +
              ")");
}

// An unknown field, skipped by its wire type and not kept.
Fail skip_field(Wire& wire, const Key& key, int budget) {
  // A skipped varint must still be read, as its length shows only in its bytes, and a malformed
  // one still fails the message.
  std::uint64_t ignored = 0;
  switch (key.type) {
    case WireType::varint:
      return wire.varint(ignored);
    case WireType::sixty_four:
      return wire.bytes(8);
    case WireType::thirty_two:
      return wire.bytes(4);
    case WireType::delimited: {
      std::uint64_t length = 0;
      if (auto f = wire.varint(length)) return f;
      return wire.bytes(length);
    }
    case WireType::start_group: {
      // Groups carry no length, so their fields must be walked to find the end. The budget bounds
      // that recursion: starting from 100, a hundred nested groups pass and the next one fails.
      if (budget == 0) return fail("recursion limit reached");
      for (;;) {
        Key inner;
        if (auto f = wire.key(inner)) return f;
        if (inner.type == WireType::end_group) {
          // The end must carry the number of the group it closes; an inner group has consumed its
          // own end by the time this is reached.
          if (inner.field != key.field) return fail("unexpected end group tag");
          return std::nullopt;
        }
        if (auto f = skip_field(wire, inner, budget - 1)) return f;
      }
    }
    case WireType::end_group:
      // An end reached here closes no open group, because the loop above takes the matching ones
      // itself.
      return fail("unexpected end group tag");
  }
  return std::nullopt;
}

// Scalar readers: check the wire type, read, and replace any earlier value.
Fail read_bool(Wire& wire, const Key& key, std::optional<bool>& out) {
  if (auto f = expect_type(key, WireType::varint)) return f;
  std::uint64_t value = 0;
  if (auto f = wire.varint(value)) return f;
  // Any nonzero varint counts as true, not just 1. The output is set only after the read succeeds,
  // which also holds for the other scalar readers.
  out = value != 0;
  return std::nullopt;
}

// The varint is read at its full 64 bits whatever the target type. Minus one arrives as ten bytes,
// nine FF and one 01, and becomes -1 again in a signed type of either width. An oversized number
// is cut down, not refused.
template <class Int>
Fail read_varint_int(Wire& wire, const Key& key, std::optional<Int>& out) {
  if (auto f = expect_type(key, WireType::varint)) return f;
  std::uint64_t value = 0;
  if (auto f = wire.varint(value)) return f;
  // Low bits for the 32-bit types, as two's complement for the signed ones.
  out = static_cast<Int>(value);
  return std::nullopt;
}

Fail read_float(Wire& wire, const Key& key, std::optional<float>& out) {
  if (auto f = expect_type(key, WireType::thirty_two)) return f;
  std::uint64_t raw = 0;
  if (auto f = wire.fixed(4, raw)) return f;
  // Narrowed to 32 bits first, so that the copy below takes the right four bytes on a machine of
  // either byte order. 0x3F800000, for example, becomes 1.0.
  const auto bits = static_cast<std::uint32_t>(raw);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  out = value;
  return std::nullopt;
}

Fail read_double(Wire& wire, const Key& key, std::optional<double>& out) {
  if (auto f = expect_type(key, WireType::sixty_four)) return f;
  std::uint64_t raw = 0;
  if (auto f = wire.fixed(8, raw)) return f;
  double value = 0;
  // Copies the bit pattern, where a cast would convert the integer's value instead. NaN and
  // infinity are passed on as they come.
  std::memcpy(&value, &raw, sizeof value);
  out = value;
  return std::nullopt;
}

Fail read_string(Wire& wire, const Key& key, std::optional<std::string>& out) {
  if (auto f = expect_type(key, WireType::delimited)) return f;
  std::uint64_t length = 0;
  if (auto f = wire.varint(length)) return f;
  std::string_view text;
  if (auto f = wire.bytes(length, &text)) return f;
  // Checked before the assignment, so bad text fails the decoding and is not repaired, unlike the
  // gRPC status message.
  if (!common::is_valid_utf8(text)) return fail("invalid string value: data is not UTF-8 encoded");
  // Copies the text out of the input, so the decoded message does not depend on the input's
  // lifetime.
  out = std::string(text);
  return std::nullopt;
}

// The fields of one message up to `end`; `on_field` handles a known field and answers false for
// an unknown one, which is then skipped.
template <class OnField>
Fail decode_fields(Wire& wire, std::size_t end, int budget, OnField&& on_field) {
  // A message of length 0 starts at its end and succeeds without reading a key. Fields may come in
  // any order and may repeat.
  while (wire.pos() < end) {
    Key key;
    if (auto f = wire.key(key)) return f;
    Fail failure;
    // When the callback answers false it must not have moved the cursor, because skipping starts
    // right after the key. When it answers true it has taken the field, and any error is in
    // failure.
    if (!on_field(key, failure)) failure = skip_field(wire, key, budget);
    if (failure) return failure;
  }
  // Example: a nested message holds 08 96 01 but was announced with 2 bytes. Its varint ends at
  // byte 3, past the end, and the message is refused. At the outermost level the end is the
  // input's own size, so this cannot happen there.
  if (wire.pos() != end) return fail("delimited length exceeded");
  return std::nullopt;
}

// Decoders of the nested messages: each merges what arrives into `out`.
Fail decode(Wire& wire, std::size_t end, int budget, dish::Status& out);
Fail decode(Wire& wire, std::size_t end, int budget, dish::DeviceInfo& out);
Fail decode(Wire& wire, std::size_t end, int budget, dish::DeviceState& out);
Fail decode(Wire& wire, std::size_t end, int budget, dish::DishObstructionStats& out);
Fail decode(Wire& wire, std::size_t end, int budget, dish::DishOutage& out);
Fail decode(Wire& wire, std::size_t end, int budget, dish::DishGpsStats& out);
Fail decode(Wire& wire, std::size_t end, int budget, dish::DishAlerts& out);
Fail decode(Wire& wire, std::size_t end, int budget, dish::DishGetStatusResponse& out);
Fail decode(Wire& wire, std::size_t end, int budget, dish::LlaPosition& out);
Fail decode(Wire& wire, std::size_t end, int budget, dish::GetLocationResponse& out);
Fail decode(Wire& wire, std::size_t end, int budget, dish::GetDeviceInfoResponse& out);
Fail decode(Wire& wire, std::size_t end, int budget, dish::RebootResponse& out);

// A nested message merged into `out`; entering it takes one level of the budget.
template <class Message>
Fail read_message(Wire& wire, const Key& key, int budget, Message& out) {
  // The type and the budget are checked before the length is read, so these errors win over a bad
  // length.
  if (auto f = expect_type(key, WireType::delimited)) return f;
  if (budget == 0) return fail("recursion limit reached");
  std::uint64_t length = 0;
  if (auto f = wire.varint(length)) return f;
  // Refuses a length beyond the input before it is added to the position, which keeps the computed
  // end within the input.
  if (length > wire.remaining()) return fail("buffer underflow");
  // The overload is chosen by the type of the output, so a new message type needs its own decode
  // function.
  return decode(wire, wire.pos() + static_cast<std::size_t>(length), budget - 1, out);
}

template <class Message>
Fail read_message(Wire& wire, const Key& key, int budget, std::optional<Message>& out) {
  // A message that arrives is present even when it holds no field, and a failed one is never used.
  if (!out) out.emplace();
  // A repeated message merges into the one already held: a first device_info with an id and a
  // second with only a country_code leave both set.
  return read_message(wire, key, budget, *out);
}

Fail decode(Wire& wire, std::size_t end, int budget, dish::Status& out) {
  // The pattern shared by the decoders below: the callback answers true for a field number it
  // knows, even when reading it failed, and leaves the error in f. Other numbers answer false and
  // are skipped, so fields added by the dish do not break decoding.
  return decode_fields(wire, end, budget, [&](const Key& key, Fail& f) {
    switch (key.field) {
      case 1:
        // The text names the message and field for error reports only; matching is by the case
        // number, which must agree with the sender's.
        f = in_field(read_varint_int(wire, key, out.code), "Status.code");
        return true;
      case 2:
        f = in_field(read_string(wire, key, out.message), "Status.message");
        return true;
    }
    return false;
  });
}

Fail decode(Wire& wire, std::size_t end, int budget, dish::DeviceInfo& out) {
  return decode_fields(wire, end, budget, [&](const Key& key, Fail& f) {
    switch (key.field) {
      case 1:
        f = in_field(read_string(wire, key, out.id), "DeviceInfo.id");
        return true;
      case 2:
        f = in_field(read_string(wire, key, out.hardware_version), "DeviceInfo.hardware_version");
        return true;
      case 3:
        f = in_field(read_string(wire, key, out.software_version), "DeviceInfo.software_version");
        return true;
      case 4:
        f = in_field(read_string(wire, key, out.country_code), "DeviceInfo.country_code");
        return true;
    }
    return false;
  });
}

Fail decode(Wire& wire, std::size_t end, int budget, dish::DeviceState& out) {
  return decode_fields(wire, end, budget, [&](const Key& key, Fail& f) {
    // With a single known field, a plain test stands in for the switch.
    if (key.field != 1) return false;
    f = in_field(read_varint_int(wire, key, out.uptime_s), "DeviceState.uptime_s");
    return true;
  });
}

Fail decode(Wire& wire, std::size_t end, int budget, dish::DishObstructionStats& out) {
  return decode_fields(wire, end, budget, [&](const Key& key, Fail& f) {
    // The numbers have gaps; fields in between, such as 2 or 3, are stepped over as unknown.
    switch (key.field) {
      case 1:
        f = in_field(read_float(wire, key, out.fraction_obstructed), "DishObstructionStats.fraction_obstructed");
        return true;
      case 4:
        f = in_field(read_float(wire, key, out.valid_s), "DishObstructionStats.valid_s");
        return true;
      case 5:
        f = in_field(read_bool(wire, key, out.currently_obstructed), "DishObstructionStats.currently_obstructed");
        return true;
      case 9:
        f = in_field(read_float(wire, key, out.time_obstructed), "DishObstructionStats.time_obstructed");
        return true;
    }
    return false;
  });
}

Fail decode(Wire& wire, std::size_t end, int budget, dish::DishOutage& out) {
  return decode_fields(wire, end, budget, [&](const Key& key, Fail& f) {
    switch (key.field) {
      case 1:
        // The number is stored as it comes, with no check that it is a known cause.
        f = in_field(read_varint_int(wire, key, out.cause), "DishOutage.cause");
        return true;
      case 2:
        f = in_field(read_varint_int(wire, key, out.start_timestamp_ns), "DishOutage.start_timestamp_ns");
        return true;
      case 3:
        f = in_field(read_varint_int(wire, key, out.duration_ns), "DishOutage.duration_ns");
        return true;
      case 4:
        f = in_field(read_bool(wire, key, out.did_switch), "DishOutage.did_switch");
        return true;
    }
    return false;
  });
}

Fail decode(Wire& wire, std::size_t end, int budget, dish::DishGpsStats& out) {
  return decode_fields(wire, end, budget, [&](const Key& key, Fail& f) {
    switch (key.field) {
      case 1:
        f = in_field(read_bool(wire, key, out.gps_valid), "DishGpsStats.gps_valid");
        return true;
      case 2:
        f = in_field(read_varint_int(wire, key, out.gps_sats), "DishGpsStats.gps_sats");
        return true;
    }
    return false;
  });
}

Fail decode(Wire& wire, std::size_t end, int budget, dish::DishAlerts& out) {
  // One row per alert: its field number, the member it fills and its name in errors. A new alert
  // needs only a row, and its number must be unique because the search stops at the first match.
  struct Flag {
    std::uint32_t field;
    std::optional<bool> dish::DishAlerts::*member;
    const char* pair;
  };
  using A = dish::DishAlerts;
  static constexpr Flag flags[] = {
      {1, &A::motors_stuck, "DishAlerts.motors_stuck"},
      {2, &A::thermal_shutdown, "DishAlerts.thermal_shutdown"},
      {3, &A::thermal_throttle, "DishAlerts.thermal_throttle"},
      {4, &A::unexpected_location, "DishAlerts.unexpected_location"},
      {5, &A::mast_not_near_vertical, "DishAlerts.mast_not_near_vertical"},
      {6, &A::slow_ethernet_speeds, "DishAlerts.slow_ethernet_speeds"},
      {8, &A::install_pending, "DishAlerts.install_pending"},
      {9, &A::is_heating, "DishAlerts.is_heating"},
      {10, &A::power_supply_thermal_throttle, "DishAlerts.power_supply_thermal_throttle"},
      {11, &A::is_power_save_idle, "DishAlerts.is_power_save_idle"},
      {16, &A::low_motor_current, "DishAlerts.low_motor_current"},
      {17, &A::lower_signal_than_predicted, "DishAlerts.lower_signal_than_predicted"},
      {18, &A::slow_ethernet_speeds_100, "DishAlerts.slow_ethernet_speeds_100"},
      {19, &A::obstruction_map_reset, "DishAlerts.obstruction_map_reset"},
      {20, &A::dish_water_detected, "DishAlerts.dish_water_detected"},
      {21, &A::router_water_detected, "DishAlerts.router_water_detected"},
      {23, &A::no_ethernet_link, "DishAlerts.no_ethernet_link"},
  };
  return decode_fields(wire, end, budget, [&](const Key& key, Fail& f) {
    // Numbers without a row, such as 7, 12 to 15 and 22, fall through the loop and are skipped as
    // unknown.
    for (const auto& flag : flags) {
      if (flag.field != key.field) continue;
      // The member access binds tighter than the pointer-to-member operator, so this is
      // out.*(flag.member). An alert that was not sent stays unset, which differs from one sent as
      // false.
      f = in_field(read_bool(wire, key, out.*flag.member), flag.pair);
      return true;
    }
    return false;
  });
}

Fail decode(Wire& wire, std::size_t end, int budget, dish::DishGetStatusResponse& out) {
  // These high field numbers take two-byte keys: pop_ping_drop_rate arrives as DD 3E, which is
  // 8029 = 1003 * 8 + 5, field 1003 with a four-byte value.
  return decode_fields(wire, end, budget, [&](const Key& key, Fail& f) {
    switch (key.field) {
      case 1:
        // The budget passed on is the one left for this message; read_message takes off the level
        // for the nested one.
        f = in_field(read_message(wire, key, budget, out.device_info), "DishGetStatusResponse.device_info");
        return true;
      case 2:
        f = in_field(read_message(wire, key, budget, out.device_state), "DishGetStatusResponse.device_state");
        return true;
      case 1003:
        f = in_field(read_float(wire, key, out.pop_ping_drop_rate), "DishGetStatusResponse.pop_ping_drop_rate");
        return true;
      case 1004:
        f = in_field(read_message(wire, key, budget, out.obstruction_stats), "DishGetStatusResponse.obstruction_stats");
        return true;
      case 1005:
        f = in_field(read_message(wire, key, budget, out.alerts), "DishGetStatusResponse.alerts");
        return true;
      case 1007:
        f = in_field(read_float(wire, key, out.downlink_throughput_bps),
                     "DishGetStatusResponse.downlink_throughput_bps");
        return true;
      case 1008:
        f = in_field(read_float(wire, key, out.uplink_throughput_bps), "DishGetStatusResponse.uplink_throughput_bps");
        return true;
      case 1009:
        f = in_field(read_float(wire, key, out.pop_ping_latency_ms), "DishGetStatusResponse.pop_ping_latency_ms");
        return true;
      case 1010:
        f = in_field(read_bool(wire, key, out.stow_requested), "DishGetStatusResponse.stow_requested");
        return true;
      case 1014:
        f = in_field(read_message(wire, key, budget, out.outage), "DishGetStatusResponse.outage");
        return true;
      case 1015:
        f = in_field(read_message(wire, key, budget, out.gps_stats), "DishGetStatusResponse.gps_stats");
        return true;
      case 1016:
        f = in_field(read_varint_int(wire, key, out.eth_speed_mbps), "DishGetStatusResponse.eth_speed_mbps");
        return true;
      case 1018:
        f = in_field(read_bool(wire, key, out.is_snr_above_noise_floor),
                     "DishGetStatusResponse.is_snr_above_noise_floor");
        return true;
      case 1057:
        f = in_field(read_float(wire, key, out.signal_quality), "DishGetStatusResponse.signal_quality");
        return true;
    }
    return false;
  });
}

Fail decode(Wire& wire, std::size_t end, int budget, dish::LlaPosition& out) {
  // The three values are independent optionals, so a position may arrive with some of them
  // missing. No range check is made here.
  return decode_fields(wire, end, budget, [&](const Key& key, Fail& f) {
    switch (key.field) {
      case 1:
        f = in_field(read_double(wire, key, out.lat), "LlaPosition.lat");
        return true;
      case 2:
        f = in_field(read_double(wire, key, out.lon), "LlaPosition.lon");
        return true;
      case 3:
        f = in_field(read_double(wire, key, out.alt), "LlaPosition.alt");
        return true;
    }
    return false;
  });
}

Fail decode(Wire& wire, std::size_t end, int budget, dish::GetLocationResponse& out) {
  return decode_fields(wire, end, budget, [&](const Key& key, Fail& f) {
    switch (key.field) {
      case 1:
        // A failure inside the position names both levels, with "LlaPosition.lat" ahead of this
        // pair.
        f = in_field(read_message(wire, key, budget, out.lla), "GetLocationResponse.lla");
        return true;
      case 4:
        f = in_field(read_double(wire, key, out.sigma_m), "GetLocationResponse.sigma_m");
        return true;
    }
    return false;
  });
}

Fail decode(Wire& wire, std::size_t end, int budget, dish::GetDeviceInfoResponse& out) {
  return decode_fields(wire, end, budget, [&](const Key& key, Fail& f) {
    if (key.field != 1) return false;
    f = in_field(read_message(wire, key, budget, out.device_info), "GetDeviceInfoResponse.device_info");
    return true;
  });
}

Fail decode(Wire& wire, std::size_t end, int budget, dish::RebootResponse&) {
  // No field is known here, but the contents are still walked, so that malformed bytes are
  // reported and the cursor ends at the message's end.
  return decode_fields(wire, end, budget, [](const Key&, Fail&) { return false; });
}

// A member of the oneof `kind`: merged into the held member when it is the same one, else
// replacing it, starting from an empty value.
template <class Member>
Fail read_kind(Wire& wire, const Key& key, int budget, dish::ResponseKind& kind) {
  // Field 1004 followed by 1017 leaves only the location answer, while two fields numbered 2004
  // merge into one status.
  if (!std::holds_alternative<Member>(kind)) {
    // The wire type is checked before the held member is given up.
    if (auto f = expect_type(key, WireType::delimited)) return f;
    // A failure after this point has already dropped the earlier member. That does no harm,
    // because decode_dish_response discards the whole response on failure.
    kind.emplace<Member>();
  }
  return read_message(wire, key, budget, std::get<Member>(kind));
}

Fail decode_response(Wire& wire, dish::Response& out) {
  // The outermost message has no announced length, so it runs to the end of the input.
  return decode_fields(wire, wire.size(), recursion_budget, [&](const Key& key, Fail& f) {
    switch (key.field) {
      case 2:
        f = in_field(read_message(wire, key, recursion_budget, out.status), "Response.status");
        return true;
      case 3:
        f = in_field(read_varint_int(wire, key, out.api_version), "Response.api_version");
        return true;
      case 1001:
        // The members of the oneof share the name "Response.kind" in errors; the pairs before it
        // tell which one was being read, if the failure lay inside it.
        f = in_field(read_kind<dish::RebootResponse>(wire, key, recursion_budget, out.kind), "Response.kind");
        return true;
      case 1004:
        f = in_field(read_kind<dish::GetDeviceInfoResponse>(wire, key, recursion_budget, out.kind), "Response.kind");
        return true;
      case 1017:
        f = in_field(read_kind<dish::GetLocationResponse>(wire, key, recursion_budget, out.kind), "Response.kind");
        return true;
      case 2004:
        f = in_field(read_kind<dish::DishGetStatusResponse>(wire, key, recursion_budget, out.kind), "Response.kind");
        return true;
    }
    return false;
  });
}

}  // namespace

// Builds a request holding one empty nested message whose field number is the kind's value. The
// key is that number times 8 plus wire type 2, written as a two-byte varint, which fits kinds from
// 16 to 2047.
std::string encode_dish_request(DishRequestKind kind) {
  const auto key = static_cast<std::uint32_t>(kind) * 8 + 2;
  std::string out;
  // For a kind of 1004 the key is 8034: its low seven bits, 0x62, with the continuation bit give
  // E2, and 8034 >> 7 gives 3E.
  out += static_cast<char>(0x80 | (key & 0x7F));
  out += static_cast<char>(key >> 7);
  // The length of the nested message: zero, as these requests carry no parameters.
  out += '\0';
  return out;
}

// Returns either the whole response or a failure, not a partly filled response. An empty input is
// a valid message with no fields.
std::variant<dish::Response, DishDecodeFailure> decode_dish_response(std::string_view message) {
  Wire wire(message);
  dish::Response response;
  if (auto failure = decode_response(wire, response)) {
    std::string text = "failed to decode Protobuf message: ";
    // The path prints innermost first. A string running past the input could read "failed to
    // decode Protobuf message: DeviceInfo.id: DishGetStatusResponse.device_info: Response.kind:
    // buffer underflow".
    for (const char* pair : failure->path) {
      text += pair;
      text += ": ";
    }
    text += failure->description;
    return DishDecodeFailure{std::move(text)};
  }
  return response;
}

std::string dish_decode_error(const DishDecodeFailure& failure) {
  return "the dish's answer could not be decoded: " + failure.text;
}

}  // namespace hub
