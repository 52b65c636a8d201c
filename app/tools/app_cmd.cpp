// app-cmd: runs the app's native commands through the app's own dispatcher, without a window, and
// prints what the page would receive. Built with the tests, installed nowhere.
//
//   app-cmd NAME ['<json args>']        one command; the arguments default to {}
//   app-cmd --bytes NAME '<text>'       one command whose arguments are the text's raw bytes
//   app-cmd --stdin                     one command per line of standard input, "NAME <json args>",
//                                       each answered before the next line is read; ends at EOF
//
// Each answer is one line, {"ok":<answer>} or {"err":"<sentence>"}; each event a command emits is a
// line {"event":"<name>","payload":<payload>}. Exit code 0, or 2 when a name is not a command
// (then {"err":"Command NAME not found"}, the shell's answer) and 1 for a usage error.

#include <cstdio>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/app_runtime.hpp"
#include "app/base/native_call.hpp"
#include "app/native/dispatch.hpp"

namespace {

using json = nlohmann::json;
// Lines keep an answer's members in the order the command wrote them.
using line_json = nlohmann::ordered_json;

// Output lines from the answering thread and the emitting ones never interleave.
std::mutex output_mutex;

void print_line(const line_json& line) {
  const std::lock_guard lock(output_mutex);
  std::cout << line.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
}

class PrintingHandle : public app::AppHandle {
 public:
  void emit(std::string_view event, json payload) override {
    print_line(line_json{{"event", event}, {"payload", std::move(payload)}});
  }
};

// Runs one command and prints its answer; false when the dispatcher does not know the name.
bool run_one(app::native::Dispatcher& dispatcher, const app::AppHandlePtr& handle, std::string name,
             app::CallPayload args) {
  auto answered = std::make_shared<std::promise<app::Answer>>();
  auto answer = answered->get_future();
  app::NativeCall call{name, std::move(args), handle, [answered](app::Answer a) { answered->set_value(std::move(a)); }};
  if (!dispatcher.dispatch_ipc_command(std::move(call))) {
    print_line(line_json{{"err", "Command " + name + " not found"}});
    return false;
  }
  app::Answer a = answer.get();
  print_line(a ? line_json{{"ok", std::move(*a)}} : line_json{{"err", a.error()}});
  return true;
}

std::optional<json> parse_args(std::string_view text) {
  json args = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return std::nullopt;
  return args;
}

int usage(std::string_view problem) {
  std::cerr << "app-cmd: " << problem << "\n"
            << "usage: app-cmd NAME ['<json args>'] | app-cmd --bytes NAME '<text>' | app-cmd --stdin\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty()) return usage("no command named");

  app::AppRuntime runtime(2, 4);
  app::native::Dispatcher dispatcher(runtime);
  const app::AppHandlePtr handle = std::make_shared<PrintingHandle>();

  if (words[0] == "--stdin") {
    if (words.size() != 1) return usage("--stdin takes nothing else");
    bool all_known = true;
    for (std::string line; std::getline(std::cin, line);) {
      if (line.empty()) continue;
      const auto space = line.find(' ');
      const std::string name = line.substr(0, space);
      const auto args = space == std::string::npos ? json::object() : parse_args(line.substr(space + 1));
      if (!args) {
        print_line(line_json{{"err", "app-cmd: the arguments of " + name + " are not JSON"}});
        continue;
      }
      all_known = run_one(dispatcher, handle, name, *args) && all_known;
    }
    return all_known ? 0 : 2;
  }

  if (words[0] == "--bytes") {
    if (words.size() != 3) return usage("--bytes takes a name and a text");
    const std::vector<std::uint8_t> bytes(words[2].begin(), words[2].end());
    return run_one(dispatcher, handle, words[1], bytes) ? 0 : 2;
  }

  if (words.size() > 2) return usage("too many arguments");
  const auto args = words.size() == 2 ? parse_args(words[1]) : json::object();
  if (!args) return usage("the arguments are not JSON");
  return run_one(dispatcher, handle, words[0], *args) ? 0 : 2;
}
