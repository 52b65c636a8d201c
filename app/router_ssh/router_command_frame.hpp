#pragma once

// The frame the eight router commands share. A command reads its named arguments in the order of
// its table (the first that is missing or of the wrong kind ends the call with the argument
// sentence, before the router is contacted), runs its body with the values, which it owns from
// then on, and answers exactly once: its text, or one sentence. A command that runs one command
// on the router is a few lines:
//
//   auto read = read_args(args, text_arg("host"), text_arg("password"), port_arg());
//   if (!read) co_return std::unexpected(read.error());
//   auto [host, password, port] = std::move(*read);
//   auto output = co_await run_on_router(ssh_connect(context, host, port, password), "uci show");
//   co_return text_answer(std::move(output));
//
// With g++ 12, keep lambdas, braced temporaries and conditionals out of co_await expressions: it
// copies such a temporary bitwise (its strings are then freed twice). Name them first.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/base/native_call.hpp"
#include "app/router_ssh/router_ssh.hpp"
#include "app/router_ssh/ssh_run.hpp"

namespace app::router_ssh {

// One argument of a command: its key and how it is read.
template <class T>
struct ArgReader {
  std::string_view key;
  CallArgs::Read<T> (CallArgs::*read)(std::string_view) const;
};

inline ArgReader<std::string> text_arg(std::string_view key) {
  return {key, &CallArgs::text};
}
inline ArgReader<std::optional<std::string>> optional_text_arg(std::string_view key) {
  return {key, &CallArgs::optional_text};
}
inline ArgReader<bool> boolean_arg(std::string_view key) {
  return {key, &CallArgs::boolean};
}
inline ArgReader<std::optional<bool>> optional_boolean_arg(std::string_view key) {
  return {key, &CallArgs::optional_boolean};
}
// An integer 0..65535, or null or left out for none given (the connection then uses 22).
inline ArgReader<std::optional<std::uint16_t>> port_arg(std::string_view key = "port") {
  return {key, &CallArgs::optional_u16};
}
inline ArgReader<std::uint64_t> u64_arg(std::string_view key) {
  return {key, &CallArgs::u64};
}
inline ArgReader<std::vector<std::string>> text_list_arg(std::string_view key) {
  return {key, &CallArgs::text_list};
}

// Reads the arguments in the order given; the first failure's sentence, and nothing read after it.
template <class... T>
std::expected<std::tuple<T...>, std::string> read_args(const CallArgs& args, const ArgReader<T>&... readers) {
  std::optional<std::string> failure;
  const auto take = [&]<class U>(const ArgReader<U>& reader) -> std::optional<U> {
    if (failure) return std::nullopt;
    auto value = (args.*reader.read)(reader.key);
    if (!value) {
      failure = std::move(value.error());
      return std::nullopt;
    }
    return std::move(*value);
  };
  // A braced list is evaluated left to right.
  std::tuple<std::optional<T>...> values{take(readers)...};
  if (failure) return std::unexpected(std::move(*failure));
  return std::apply([](auto&... value) { return std::tuple<T...>(std::move(*value)...); }, values);
}

// A command's body: the connections' context and the call's arguments in, its answer out.
using RouterCommandBody = boost::asio::awaitable<Answer> (*)(RouterSshContext context, const CallArgs& args);

// A text result as the call's answer (a JSON string), or its error sentence.
Answer text_answer(std::expected<std::string, std::string> result);
Answer text_answer(std::expected<CommandOutput, std::string> result);

// Awaits the connection, runs `command` on it (with `input` when given) and drops the connection
// before returning, whatever happened.
boost::asio::awaitable<std::expected<CommandOutput, std::string>> run_on_router(
    boost::asio::awaitable<std::expected<RouterSshSession, std::string>> connecting, std::string command,
    std::optional<std::string> input = std::nullopt);

// The task of one call: the body, then the answer through the call's responder.
boost::asio::awaitable<void> run_router_command(NativeCall call, RouterSshContext context, RouterCommandBody body);

}  // namespace app::router_ssh
