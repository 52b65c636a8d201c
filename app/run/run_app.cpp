#include "app/run/run_app.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/addons/app_addons.hpp"
#include "app/run/app_setup.hpp"
#include "app/run/ipc_command_handler.hpp"

namespace app {
namespace {

constexpr int exit_failure = 101;

int fail(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  return exit_failure;
}

}  // namespace

std::vector<std::unique_ptr<Addon>> builder_addons() {
  std::vector<std::unique_ptr<Addon>> out;
  out.push_back(make_oauth_addon());
  out.push_back(make_shell_addon());
  out.push_back(make_http_addon());
  out.push_back(make_notification_addon());
  out.push_back(make_os_addon());
  return out;
}

int run_app_with(RunParts parts) {
  ShellBuilder builder;
  for (auto& addon : builder_addons()) builder.addon(std::move(addon));
  builder.setup(parts.setup ? std::move(parts.setup) : SetupHook(app_setup))
      .command_handler(parts.commands ? std::move(parts.commands) : CommandHandler(ipc_command_handler));
  if (parts.opener) builder.opener(std::move(parts.opener));

  auto context = build_context_on_thread(parts.assets, parts.build_context, parts.context_stack);
  if (!context) return fail(context.error());

  auto shell = std::move(builder).build(std::move(*context));
  if (!shell) return fail("app: the application cannot run: " + shell.error() + "\n");
  // The app's own commands run on the shell's run time; the dispatcher lives as long as it.
  auto dispatcher = std::make_unique<native::Dispatcher>((*shell)->app().runtime());
  install_command_dispatcher(dispatcher.get());
  int code = (*shell)->run();
  // The shell and the dispatcher stay: their tasks and threads end with the process.
  dispatcher.release();
  shell->release();
  return code;
}

void run_app() {
  int code = run_app_with({});
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace app
