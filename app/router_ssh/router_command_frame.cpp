/*
 * Carries one call from its command body to its answer. run_router_command awaits the body and
 * then responds with what it returned. A body can use run_on_router for a single command over a
 * fresh connection, and text_answer to turn the result into a JSON string or an error sentence.
 */
#include "app/router_ssh/router_command_frame.hpp"

namespace app::router_ssh {

Answer text_answer(std::expected<std::string, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return nlohmann::json(std::move(*result));
}

Answer text_answer(std::expected<CommandOutput, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return nlohmann::json(std::move(result->text));
}

boost::asio::awaitable<std::expected<CommandOutput, std::string>> run_on_router(
    boost::asio::awaitable<std::expected<RouterSshSession, std::string>> connecting, std::string command,
    std::optional<std::string> input) {
  auto session = co_await std::move(connecting);
  if (!session) co_return std::unexpected(std::move(session.error()));
  std::optional<std::string_view> stdin_bytes;
  if (input) stdin_bytes = *input;
  auto output = co_await ssh_run(*session, std::move(command), stdin_bytes);
  // Assigning an error destroys the session at this point, once the output has been taken from it,
  // instead of leaving that to the end of the coroutine.
  session = std::unexpected(std::string());
  co_return output;
}

boost::asio::awaitable<void> run_router_command(NativeCall call, RouterSshContext context, RouterCommandBody body) {
  Answer answer;
  {
    // The inner block ends the life of the argument reader before the call answers.
    const CallArgs args(call);
    answer = co_await body(std::move(context), args);
  }
  call.respond(std::move(answer));
}

}  // namespace app::router_ssh
