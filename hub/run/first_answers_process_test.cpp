// The real ovik-hub, killed and started again over the same hub.json, sometimes with a stray
// hub.json.tmp beside it as a save cut short leaves one: the very first answer after each start
// already shows what the file holds (sensor jobs, routers, settings), not what the tasks set up
// later.

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::ChildProcess;

// The first call the hub answers, asked again and again from before the hub listens; each
// attempt the hub refuses costs a millisecond's pause. A hub that never listens is given up on
// after two minutes.
testing_support::HttpReply first_answer(std::string_view target) {
  const auto until = std::chrono::steady_clock::now() + 120s;
  for (;;) {
    auto reply = testing_support::keyed_api_call(testing_support::hub_port, "GET", target, "k-owner");
    if (reply.status != 0 || std::chrono::steady_clock::now() > until) return reply;
    std::this_thread::sleep_for(1ms);
  }
}

std::vector<std::string> ids(const json& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item.at("id").get<std::string>());
  return out;
}

TEST(FirstAnswers, AfterEachStartTheFirstAnswerShowsWhatHubJsonHolds) {
  testing_support::TempDir state;
  const json config = {
      {"hub_id", "hub_0123456789abcdef01234567"},
      {"name", "Kestrel"},
      {"web_ui_disabled", true},
      {"shelly_secret", "s3cret"},
      {"member_keys", {{{"key", "k-owner"}, {"uid", "u1"}, {"role", "owner"}}}},
      {"routers", {{{"id", "r1"}, {"vendor", "peplink"}, {"name", "Main"}, {"host", "127.0.0.1"}, {"port", 1}}}},
      {"sensor_jobs",
       {{{"id", "shellyflood-a"}, {"hosts", {"127.0.0.1:1"}}, {"hooks", json::array()}, {"addedAt", 1000}},
        {{"id", "shellyflood-b"}, {"hosts", {"127.0.0.1:1"}}, {"hooks", json::array()}, {"addedAt", 2000}}}}};
  const auto file = testing_support::hub_json_path(state.path());
  testing_support::write_file(file, config.dump(2));

  for (const bool stray_temp : {false, true, true}) {
    SCOPED_TRACE(stray_temp ? "with a stray hub.json.tmp" : "after a clean write");
    if (stray_temp) {
      // What a save cut short between its write and its rename leaves: another configuration.
      testing_support::write_file(std::filesystem::path(file.string() + ".tmp"),
                                  R"({"name":"Other","sensor_jobs":[]})");
    }
    ChildProcess hub(testing_support::hub_binary(), testing_support::hub_options(state.path()));
    const auto status = first_answer("/api/hub/status");
    ASSERT_EQ(status.status, 200) << hub.stderr_text();
    const json view = json::parse(status.body);
    EXPECT_EQ(view.at("name"), "Kestrel");
    EXPECT_EQ(view.at("webUiEnabled"), false);
    EXPECT_EQ(view.at("shellyIngestArmed"), true);
    EXPECT_EQ(ids(view.at("routers")), (std::vector<std::string>{"r1"}));
    EXPECT_EQ(ids(view.at("sensors")), (std::vector<std::string>{"shellyflood-b", "shellyflood-a"}));

    const auto sensors =
        testing_support::keyed_api_call(testing_support::hub_port, "GET", "/api/hub/sensors", "k-owner");
    EXPECT_EQ(ids(json::parse(sensors.body).at("sensors")),
              (std::vector<std::string>{"shellyflood-b", "shellyflood-a"}));
    const auto routers =
        testing_support::keyed_api_call(testing_support::hub_port, "GET", "/api/hub/routers", "k-owner");
    EXPECT_EQ(ids(json::parse(routers.body).at("routers")), (std::vector<std::string>{"r1"}));

    // Killed, as a crash or a forced stop does: nothing is tidied up.
    hub.signal(SIGKILL);
    EXPECT_EQ(hub.wait_exit(60s), 128 + SIGKILL);
  }
}

}  // namespace
