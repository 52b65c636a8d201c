#pragma once

// One call of a native command from the page, as the shell hands it to native code, and the
// reading of its named arguments. Every command body, ours and the router tools', reads its
// arguments here, so the argument sentences are the same everywhere.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace app {

// Native code's door to the running app: events to the page, from any thread.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Delivers the event to every listener of the page. Safe from any thread; the shell marshals it
  // to its main thread.
  virtual void emit(std::string_view event, nlohmann::json payload) = 0;
};
using AppHandlePtr = std::shared_ptr<AppHandle>;

// A command's answer: its JSON value, or its one sentence. The value keeps its members in the
// order they were put in, which is the order a record's answer is written in.
using Answer = std::expected<nlohmann::ordered_json, std::string>;

// The call's one-shot way back to the page. Called exactly once, from any thread.
using Responder = std::function<void(Answer)>;

// The arguments as the page sent them: normally a JSON object of named arguments, or raw bytes.
using CallPayload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct NativeCall {
  std::string name;
  CallPayload args;
  AppHandlePtr app;
  Responder respond;
};

// Reads named arguments of one call. Each reader answers the value or the whole sentence the page
// receives ("invalid args `key` for command `name`: detail"). An optional argument is absent when
// its key is missing or null; for a required one null is a kind mismatch. Members no command reads
// are ignored.
class CallArgs {
 public:
  CallArgs(std::string_view command, const CallPayload& payload) : command_(command), payload_(payload) {}
  explicit CallArgs(const NativeCall& call) : CallArgs(call.name, call.args) {}

  template <typename T>
  using Read = std::expected<T, std::string>;

  Read<std::string> text(std::string_view key) const;
  Read<std::optional<std::string>> optional_text(std::string_view key) const;
  Read<bool> boolean(std::string_view key) const;
  Read<std::optional<bool>> optional_boolean(std::string_view key) const;
  Read<std::uint16_t> u16(std::string_view key) const;
  Read<std::optional<std::uint16_t>> optional_u16(std::string_view key) const;
  Read<std::uint64_t> u64(std::string_view key) const;
  Read<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
  Read<std::vector<std::string>> text_list(std::string_view key) const;
  Read<std::optional<std::map<std::string, std::string>>> optional_text_map(std::string_view key) const;

  std::string_view command() const { return command_; }

 private:
  // The member for a key: nullptr when missing, or the failure sentence for a bytes payload.
  Read<const nlohmann::json*> member(std::string_view key) const;
  // Reads one argument with `convert` (a value to the type, or the reader's detail of a mismatch).
  template <typename T, typename Convert>
  Read<T> required(std::string_view key, Convert convert) const;
  template <typename T, typename Convert>
  Read<std::optional<T>> optional(std::string_view key, Convert convert) const;
  std::string failure(std::string_view key, std::string_view detail) const;

  std::string command_;
  const CallPayload& payload_;
};

// An answer as the page receives it: compact JSON of the value, or the sentence as a JSON string.
std::string answer_json(const Answer& answer);

}  // namespace app
