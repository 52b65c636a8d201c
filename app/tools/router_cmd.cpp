// router-cmd NAME '<json args>': runs one router command as the app's dispatcher would, with the
// app's own host-key record, and prints {"ok":<answer>} or {"err":"<sentence>"} on one line. Exits
// 0 on an answer, 1 on an error, 2 on a wrong command line.

#include <cstdio>
#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "app/base/app_runtime.hpp"
#include "app/base/native_call.hpp"
#include "app/router_ssh/router_commands.hpp"

int main(int argc, char** argv) {
  using json = nlohmann::json;
  if (argc != 3) {
    std::fprintf(stderr, "usage: router-cmd NAME '<json args>'\n");
    return 2;
  }
  const std::string name = argv[1];
  json args = json::parse(argv[2], nullptr, false);
  if (args.is_discarded()) {
    std::fprintf(stderr, "router-cmd: the arguments are not JSON\n");
    return 2;
  }

  app::Answer answer;
  if (!app::router_ssh::is_router_command(name)) {
    answer = std::unexpected("Command " + name + " not found");
  } else {
    app::AppRuntime runtime(2, 1);
    std::promise<app::Answer> answered;
    auto done = answered.get_future();
    app::router_ssh::start_router_command(
        app::NativeCall{name, std::move(args), nullptr,
                        [&answered](app::Answer a) { answered.set_value(std::move(a)); }},
        runtime);
    answer = done.get();
  }

  const json line = answer ? json{{"ok", *answer}} : json{{"err", answer.error()}};
  std::printf("%s\n", line.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
  return answer ? 0 : 1;
}
