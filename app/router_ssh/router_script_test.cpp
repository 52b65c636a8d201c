// The scripts the router commands feed to "sh -s", cut on their way to the router.

#include "app/router_ssh/router_script.hpp"

#include <gtest/gtest.h>

#include "app/router_ssh/handoff_reader.hpp"
#include "app/router_ssh/hub_lite_conf.hpp"
#include "app/router_ssh/hub_lite_router.hpp"
#include "app/router_ssh/lockdown.hpp"
#include "testing/fake_ssh_router.hpp"
#include "testing/router_ssh_test_bed.hpp"

namespace app::router_ssh {
namespace {

namespace asio = boost::asio;
using testing_support::FakeSshRouter;
using testing_support::RouterSshTestBed;

std::vector<std::string> lines_of(std::string_view script) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < script.size();) {
    std::size_t end = script.find('\n', at);
    if (end == std::string_view::npos) end = script.size() - 1;
    lines.emplace_back(script.substr(at, end + 1 - at));
    at = end + 1;
  }
  return lines;
}

// Each input fed to a traced shell ("sh -x -s") on one connection; what each printed.
asio::awaitable<std::vector<std::string>> traced(RouterSshContext context, const FakeSshRouter& router,
                                                 std::vector<std::string> inputs) {
  std::vector<std::string> outputs;
  auto session = co_await ssh_connect(context, router.address(), router.port(), router.password());
  if (!session) throw std::runtime_error(session.error());
  for (const auto& input : inputs) {
    auto output = co_await ssh_run(*session, "sh -x -s", std::string_view(input));
    outputs.push_back(output ? output->text : "run failed: " + output.error());
  }
  co_return outputs;
}

bool ran_anything(const std::string& trace) {
  return trace.starts_with("+ ") || trace.find("\n+ ") != std::string::npos;
}

TEST(WholeScript, IsOneFunctionCalledOnTheLastLine) {
  EXPECT_EQ(whole_script("f", "set -e\necho one\n"), "f() {\nset -e\necho one\n}\nf\n");
  EXPECT_EQ(whole_script("f", "echo one"), "f() {\necho one\n}\nf\n");
}

// Whatever part of a script reaches the router before its last line, the shell runs none of it.
TEST(WholeScript, EveryScriptForTheRoutersShellRunsNothingUntilItsLastLineHasArrived) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  const std::string config = "HUB_NAME=Sea Otter\nDEVICE_TOKEN=\"dev-Token_42\"\n";
  const struct {
    const char* what;
    std::string script;
  } scripts[] = {
      {"lockdown on", build_lockdown_script(true, {"0a:1b:2c:3d:4e:5f"}).value()},
      {"lockdown off", build_lockdown_script(false, {}).value()},
      {"GPS source", gps_source_script("/dev/ttyUSB0")},
      {"enrolment", enroll_script(config)},
      {"staging", stage_hub_lite_conf(config)},
      {"hand-off reader", std::string(HANDOFF_READER)},
  };
  std::vector<std::string> inputs;
  for (const auto& s : scripts) {
    const auto lines = lines_of(s.script);
    ASSERT_GE(lines.size(), 4u) << s.what;
    for (const std::size_t cut : {lines.size() / 2, lines.size() - 1}) {
      std::string sent;
      for (std::size_t i = 0; i < cut; ++i) sent += lines[i];
      inputs.push_back(sent);
    }
  }
  // That the trace shows a script that does run: the GPS script whole, on a router without the
  // agent's file.
  inputs.push_back(gps_source_script(std::nullopt));

  FakeSshRouter router({});
  RouterSshTestBed bed;
  const auto outputs = bed.run(traced(bed.context(), router, inputs));
  ASSERT_EQ(outputs.size(), inputs.size());
  for (std::size_t i = 0; i + 1 < outputs.size(); ++i) {
    EXPECT_FALSE(ran_anything(outputs[i]))
        << scripts[i / 2].what << (i % 2 ? ", all but the last line" : ", half") << ":\n"
        << outputs[i];
  }
  EXPECT_TRUE(ran_anything(outputs.back())) << outputs.back();
  EXPECT_NE(outputs.back().find("OVIK_NO_CONF"), std::string::npos) << outputs.back();
  EXPECT_EQ(router.shell("ls /tmp; ls /etc/ovik-hub-lite.conf 2>&1"),
            "ls: /etc/ovik-hub-lite.conf: No such file or directory\n");
}

}  // namespace
}  // namespace app::router_ssh
