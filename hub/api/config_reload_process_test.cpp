// The real ovik-hub, in the test's own network namespace, answering ping while its hub.json is
// edited by hand, damaged, repaired, removed and saved by the hub itself.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "hub/core/hub_config.hpp"
#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::write_file;

// The body of one answer, or the whole answer when it is not a 200.
std::string request(std::string_view method, std::string_view target, std::string_view body = {}) {
  std::string req = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!body.empty()) req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  req += "Connection: close\r\n\r\n" + std::string(body);
  const auto answer = testing_support::loopback_http_exchange(testing_support::hub_port, req);
  if (!answer) return "(no answer)";
  if (!answer->starts_with("HTTP/1.1 200 ")) return *answer;
  return answer->substr(answer->find("\r\n\r\n") + 4);
}

std::string ping_of(bool adoptable, bool damaged, bool registered) {
  return std::string(R"({"adoptable":)") + (adoptable ? "true" : "false") + R"(,"configDamaged":)" +
         (damaged ? "true" : "false") + R"(,"ok":true,"registered":)" + (registered ? "true" : "false") +
         R"(,"version":"0.3.61"})";
}

// An edit by hand as an editor saves it, the new text replacing the old whole: the hub's tasks
// read hub.json too, and one that caught a truncated file for a moment would log that damage.
void save_edit(const std::filesystem::path& file, std::string_view text) {
  const auto edited = file.parent_path() / "hub.json.edit";
  write_file(edited, text);
  std::filesystem::rename(edited, file);
}

std::size_t count(const std::string& text, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(ConfigReloadProcess, EveryRequestSeesTheFileAsItIsNow) {
  TempDir state;
  const auto file = hub::hub_config_path(state.path());
  ChildProcess hub(testing_support::hub_binary(), testing_support::hub_options(state.path()));
  ASSERT_TRUE(testing_support::hub_ready(hub));
  const std::string fresh = ping_of(true, false, false);
  const std::string registered = ping_of(false, false, true);
  const std::string damaged = ping_of(false, true, false);
  EXPECT_EQ(request("GET", "/api/hub/ping"), fresh);

  // An edit by hand counts from the next request, also one in place that keeps the size.
  save_edit(file, R"({"token":"x"})");
  EXPECT_EQ(request("GET", "/api/hub/ping"), registered);
  EXPECT_EQ(request("GET", "/api/hub/ping"), registered);
  {
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    constexpr std::string_view unregistered = R"({"token":""} )";
    ASSERT_EQ(::pwrite(fd, unregistered.data(), unregistered.size(), 0), 13);
    ::close(fd);
  }
  EXPECT_EQ(request("GET", "/api/hub/ping"), fresh);

  // A damaged edit is reported by every request and logged once.
  save_edit(file, R"({"token":"x")");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(request("GET", "/api/hub/ping"), damaged);
  ASSERT_TRUE(hub.wait_for_stderr("config: running on DEFAULTS", 60s)) << hub.stderr_text();
  EXPECT_EQ(count(hub.stderr_text(), "config: DAMAGED - "), 1u) << hub.stderr_text();
  EXPECT_EQ(count(hub.stderr_text(), "config: running on DEFAULTS"), 1u) << hub.stderr_text();
  save_edit(file, R"({"token":"x"})");
  EXPECT_EQ(request("GET", "/api/hub/ping"), registered);

  // Removed, then claimed: the hub's own save is seen by the very next request.
  std::filesystem::remove(file);
  EXPECT_EQ(request("GET", "/api/hub/ping"), fresh);
  const auto claimed =
      request("POST", "/api/hub/bootstrap", R"({"vid":"veh_1","name":"Kestrel","token":"tok_1","heartbeatSecs":30})");
  ASSERT_TRUE(claimed.starts_with("{")) << claimed;
  EXPECT_EQ(request("GET", "/api/hub/ping"), registered);
  EXPECT_EQ(count(hub.stderr_text(), "config: DAMAGED - "), 1u) << hub.stderr_text();
}

// Port 0 would have the system pick a port no sensor or member knows: the file is damaged, and the
// hub serves on the defaults' port, unregistered, saying why.
TEST(ConfigReloadProcess, APortOfZeroIsADamagedFile) {
  TempDir state;
  const auto file = hub::hub_config_path(state.path());
  write_file(file, R"({"token":"x","http_port":0})");
  ChildProcess hub(testing_support::hub_binary(), testing_support::hub_options(state.path()));
  ASSERT_TRUE(testing_support::hub_ready(hub));
  EXPECT_EQ(request("GET", "/api/hub/ping"), ping_of(false, true, false));
  ASSERT_TRUE(hub.wait_for_stderr("config: running on DEFAULTS", 60s)) << hub.stderr_text();
  EXPECT_NE(hub.stderr_text().find("config: DAMAGED - " + file.string() +
                                   " is not valid JSON: invalid value: integer `0`, expected a port from 1 to 65535 "
                                   "in member `http_port` of struct HubConfig"),
            std::string::npos)
      << hub.stderr_text();
  EXPECT_NE(hub.stderr_text().find("hub: management API on 0.0.0.0:8722 (unregistered"), std::string::npos)
      << hub.stderr_text();
}

}  // namespace
