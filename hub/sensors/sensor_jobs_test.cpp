/*
 * Runs passes over stored jobs against fake sensors and checks the three places where a job leaves
 * traces: the stored config, the status map and the log on stderr. The fixture's tests follow one
 * order: store a job, adopt it into the status map, run a pass, read back. Two of them change the
 * stored job and the map from inside the sensor's answer, so that the pass finds both altered when
 * its attempt ends. The last two tests need no context and cover the placeholder text and the
 * redacted view.
 */
#include "hub/sensors/sensor_jobs.hpp"

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "hub/core/hub_config.hpp"
#include "hub/run/context_build.hpp"
#include "hub/sensors/sensor_job_status.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/fake_linktap_gateway.hpp"
#include "testing/fake_shelly.hpp"
#include "testing/sensor_test_support.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

using Json = nlohmann::json;
using sensor_test::run_task;
using testing_support::FakeShelly;

constexpr std::int64_t added_at = 1'767'225'600'000;
const char* const sensor_id = "shellyflood-a1b2c3d4e5f6";

class SensorJobs : public ::testing::Test {
 protected:
  SensorJobs() : ctx_(build_hub_context(state_.path(), "http://127.0.0.1:1")) {
    // The clock stands one minute after added_at, so a pass sees the same job age whenever the
    // test runs.
    ctx_->wall_now = [] { return added_at + 60'000; };
  }

  // Writes only the stored config, replacing a job of the same id, and leaves the status map
  // alone. A test that wants a status adopts the job afterwards. ASSERT_TRUE leaves just this
  // helper, so a failed save marks the test failed without stopping it.
  void store_job(std::vector<std::string> hosts, std::int64_t at = added_at) {
    HubConfig config = load_hub_config(state_.path());
    SensorJob job{
        sensor_id, std::move(hosts), {{"flood.alarm", {"http://10.77.0.1:8722/api/hub/shelly?k=s"}}}, "", true, at};
    std::erase_if(config.sensor_jobs, [](const SensorJob& j) { return j.id == sensor_id; });
    config.sensor_jobs.push_back(std::move(job));
    ASSERT_TRUE(save_hub_config(state_.path(), config));
  }

  // Runs one pass to its end and returns what it wrote to stderr; an empty string means that it
  // logged nothing.
  std::string pass() {
    ::testing::internal::CaptureStderr();
    run_task(run_sensor_jobs_pass(*ctx_, client_));
    return ::testing::internal::GetCapturedStderr();
  }

  // Copies the entry through unshared(), without awaiting the map's lock, so it belongs between
  // passes and not inside one. nullopt means that the map has no entry for the sensor, as after a
  // cancel.
  std::optional<SensorJobStatus> status() {
    const auto& map = ctx_->live_sensor_jobs.unshared();
    const auto it = map.find(sensor_id);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }

  // Declared before ctx_ because members are initialised in this order and the constructor needs
  // the path; it is also destroyed after the context.
  testing_support::TempDir state_;
  std::shared_ptr<HubContext> ctx_;
  LanHttpClient client_ = sensor_test::sensor_client();
};

TEST_F(SensorJobs, TheFirstHostThatIsTheDeviceWiresItAndTheStoredJobGoes) {
  // The first host answers, but with another id, so the pass has to compare identities and go on
  // to the second.
  FakeShelly impostor(FakeShelly::Options().with_identity("shellyflood-000000000000", "000000000000"));
  FakeShelly sensor;
  store_job({impostor.host(), sensor.host()});
  adopt_stored_sensor_jobs(ctx_->live_sensor_jobs.unshared(), load_hub_config(state_.path()).sensor_jobs);
  ASSERT_EQ(status()->state, "pending");
  const std::string log = pass();
  EXPECT_NE(log.find(fmt::format("sensors: {} - wired at {} (1 destination(s) verified, Bluetooth off)", sensor_id,
                                 sensor.host())),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("different device"), std::string::npos) << log;  // an error of an earlier host is dropped
  EXPECT_EQ(status()->state, "wired");
  // Only passes that leave the job pending are counted, so a job wired on its first pass still
  // shows 0.
  EXPECT_EQ(status()->attempts, 0u);
  EXPECT_TRUE(load_hub_config(state_.path()).sensor_jobs.empty());
  // The outcome leaves a wake-up for the check-in, and try_take both tests for it and uses it up.
  EXPECT_TRUE(ctx_->checkin_wake.try_take());
  // A finished job is passed over.
  EXPECT_EQ(pass(), "");
  // Counted after the second pass: a call repeated by that pass would raise the number above six.
  EXPECT_EQ(sensor.methods().size(), 6u);
}

TEST_F(SensorJobs, APendingJobCountsPassesAndLogsAnErrorOnlyWhenItChanges) {
  FakeShelly impostor(FakeShelly::Options().with_identity("shellyflood-000000000000", "000000000000"));
  store_job({impostor.host()});
  adopt_stored_sensor_jobs(ctx_->live_sensor_jobs.unshared(), load_hub_config(state_.path()).sensor_jobs);
  const std::string error = impostor.host() + " answered as a different device";
  EXPECT_NE(pass().find(fmt::format("sensors: {} - {}", sensor_id, error)), std::string::npos);
  // The same error again gives no line, but the pass still counts: attempts is 1 after the first
  // pass and 2 after this one.
  EXPECT_EQ(pass(), "");
  EXPECT_EQ(status()->attempts, 2u);
  EXPECT_EQ(status()->last_error, error);
  // The host stops answering: the error is cleared without a line, and passes go on counting.
  store_job({"127.0.0.1:1"});
  // The replaced job has the same added_at and its status was not made anew, so the count goes on
  // from 2 to 3 instead of starting over.
  EXPECT_EQ(pass(), "");
  EXPECT_EQ(status()->attempts, 3u);
  EXPECT_FALSE(status()->last_error);
  EXPECT_EQ(status()->state, "pending");
}

// A locked sensor whose job has no password (or a wrong one) answers its device check and then
// refuses the hook list: the job names it and waits for its password, passed over by the task
// with its stored job kept, where before it ended "failed" as if its hook slots were full.
TEST_F(SensorJobs, AJobWhoseSensorWantsAPasswordWaitsForItWithItsStoredJobKept) {
  FakeShelly sensor(FakeShelly::Options().with_password("s3cret"));
  store_job({sensor.host()});
  adopt_stored_sensor_jobs(ctx_->live_sensor_jobs.unshared(), load_hub_config(state_.path()).sensor_jobs);
  const std::string sentence =
      "the sensor is locked with a password and the job has none — wire it again with its password";
  const std::string log = pass();
  EXPECT_NE(log.find(fmt::format("sensors: {} - password at {} (0 destination(s) verified) - {}", sensor_id,
                                 sensor.host(), sentence)),
            std::string::npos)
      << log;
  EXPECT_EQ(status()->state, "password");
  EXPECT_EQ(status()->last_error, sentence);
  EXPECT_EQ(status()->host, sensor.host());
  EXPECT_TRUE(ctx_->checkin_wake.try_take());
  ASSERT_EQ(load_hub_config(state_.path()).sensor_jobs.size(), 1u);
  // Taken before the second pass; an equal number after it shows that a waiting job does not even
  // repeat the device check.
  const std::size_t asked = sensor.received().size();
  EXPECT_EQ(pass(), "");
  EXPECT_EQ(sensor.received().size(), asked);
  EXPECT_TRUE(sensor.hooks().empty());
  // After a restart the stored job is tried again from "pending".
  std::map<std::string, SensorJobStatus> restarted;
  // An empty map plays the restarted hub. Adopting into the old map would change nothing, since an
  // id that has a status keeps it, here "password".
  adopt_stored_sensor_jobs(restarted, load_hub_config(state_.path()).sensor_jobs);
  EXPECT_EQ(restarted.at(sensor_id).state, "pending");
}

// A sensor on a raw peer: answers as the device and lists the hook it wants, so every attempt
// wires it; `during_attempt` runs while the device check is answered.
class ScriptedSensor {
 public:
  // Answers by method: the device check with the expected id, the hook list with the very event
  // and URL that store_job asks for, and other methods with an empty result. The callback runs
  // before the reply is returned, so its changes are in place before the attempt can go on.
  explicit ScriptedSensor(std::function<void()> during_attempt) {
    peer_.set_responder([during_attempt](const std::string& body) -> std::optional<std::string> {
      const Json request = Json::parse(body);
      Json result = Json::object();
      if (request["method"] == "Shelly.GetDeviceInfo") {
        during_attempt();
        result = {{"id", sensor_id}};
      } else if (request["method"] == "Webhook.List") {
        result = {
            {"hooks", {{{"id", 1}, {"event", "flood.alarm"}, {"urls", {"http://10.77.0.1:8722/api/hub/shelly?k=s"}}}}}};
      }
      const std::string text = Json{{"id", 1}, {"result", result}}.dump();
      return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" +
             text;
    });
  }
  std::string host() const { return peer_.host(); }

 private:
  testing_support::FakeLinkTapGateway peer_;
};

TEST_F(SensorJobs, AJobCancelledDuringAnAttemptStaysCancelled) {
  ScriptedSensor sensor([this] {
    // What the sensor route's "cancel" does, while the attempt waits for this answer.
    HubConfig config = load_hub_config(state_.path());
    config.sensor_jobs.clear();
    (void)save_hub_config(state_.path(), config);
    // The callback waits for the map's write lock while the pass waits for the sensor, so this
    // works only if the pass does not hold that lock during an exchange.
    run_task([](HubContext& ctx) -> boost::asio::awaitable<void> {
      auto map = co_await ctx.live_sensor_jobs.write();
      map->clear();
    }(*ctx_));
  });
  store_job({sensor.host()});
  adopt_stored_sensor_jobs(ctx_->live_sensor_jobs.unshared(), load_hub_config(state_.path()).sensor_jobs);
  pass();
  // The attempt itself succeeds, so a pass that wrote its outcome without looking again would
  // bring the cancelled job back as "wired".
  EXPECT_FALSE(status());
  EXPECT_TRUE(load_hub_config(state_.path()).sensor_jobs.empty());
}

TEST_F(SensorJobs, AJobReplacedDuringAnAttemptKeepsTheNewRequest) {
  // The callback needs the sensor's host but is made before the sensor exists. It captures this
  // pointer by reference, and the pointer is set before a pass can call it.
  ScriptedSensor* self = nullptr;
  ScriptedSensor sensor([this, &self] {
    // The new stored job has the same id, host and hook, so added_at + 1 is the one difference
    // that tells it from the job being tried.
    store_job({self->host()}, added_at + 1);
    run_task([](HubContext& ctx) -> boost::asio::awaitable<void> {
      auto map = co_await ctx.live_sensor_jobs.write();
      SensorJobStatus fresh;
      fresh.id = sensor_id;
      fresh.state = "pending";
      fresh.added_at_ms = added_at + 1;
      (*map)[sensor_id] = fresh;
    }(*ctx_));
  });
  self = &sensor;
  store_job({sensor.host()});
  adopt_stored_sensor_jobs(ctx_->live_sensor_jobs.unshared(), load_hub_config(state_.path()).sensor_jobs);
  pass();
  ASSERT_TRUE(status());
  EXPECT_EQ(status()->state, "pending");
  EXPECT_EQ(status()->added_at_ms, added_at + 1);
  ASSERT_EQ(load_hub_config(state_.path()).sensor_jobs.size(), 1u);
  // Dropping the stored job by its id alone would lose the new request along with the old one.
  EXPECT_EQ(load_hub_config(state_.path()).sensor_jobs[0].addedAt, added_at + 1);
}

TEST(SensorJobPlaceholder, EveryPlaceholderOfEveryUrlTakesTheAddress) {
  // Two placeholders in one URL, a URL with none, and a lower-case one, which must neither be
  // filled nor count as a placeholder afterwards.
  std::vector<DesiredHook> hooks = {{"a", {"http://__HUB__:8722/x?h=__HUB__", "http://y/"}}, {"b", {"__hub__"}}};
  EXPECT_TRUE(hooks_use_hub_placeholder(hooks));
  fill_hub_placeholder(hooks, "10.77.0.1");
  EXPECT_EQ(hooks[0].urls, (std::vector<std::string>{"http://10.77.0.1:8722/x?h=10.77.0.1", "http://y/"}));
  EXPECT_EQ(hooks[1].urls, (std::vector<std::string>{"__hub__"}));
  EXPECT_FALSE(hooks_use_hub_placeholder(hooks));
}

TEST(SensorJobView, SecretQueryValuesAreRedactedInTheViewOnly) {
  SensorJobStatus job;
  job.id = "s1";
  job.state = "wired";
  // "Token" shows that case does not matter, and "%74", an escaped "t", that an escaped name is
  // caught and kept as written. "kk" keeps its value, so "k" has to match as a whole name. The
  // fragment "#f" is not part of the last value and survives.
  job.confirmed = {"http://10.77.0.1:8722/api/hub/shelly?vid=v1&k=s3cret&device=s1&Token=x&%74=y#f",
                   "http://h/p?password=pw&kk=1"};
  EXPECT_EQ(
      write_sensor_job(job)["confirmed"],
      nlohmann::ordered_json::parse(
          R"(["http://10.77.0.1:8722/api/hub/shelly?vid=v1&k=[redacted]&device=s1&Token=[redacted]&%74=[redacted]#f",)"
          R"("http://h/p?password=[redacted]&kk=1"])"));
  // Redaction works on a copy; the status itself keeps the full URLs.
  EXPECT_EQ(job.confirmed[0], "http://10.77.0.1:8722/api/hub/shelly?vid=v1&k=s3cret&device=s1&Token=x&%74=y#f");
  // The job's password "pw" does not appear in the view, nor do a host, an error or a confirmed
  // list that it does not have yet, while false flags are written out.
  EXPECT_EQ(write_sensor_job(new_sensor_job({"s2", {}, {}, "pw", false, 7})).dump(),
            R"({"id":"s2","state":"pending","addedAt":7,"attempts":0,"bleOff":false,"bleDisabled":false})");
}

}  // namespace
}  // namespace hub
