#include "app/addons/updater_addon.hpp"

#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "app/addons/app_addons.hpp"
#include "app/addons/resource_table.hpp"
#include "testing/asset_fixture.hpp"
#include "testing/release_host.hpp"
#include "testing/temp_dir.hpp"

namespace app {
namespace {

using json = nlohmann::json;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const std::filesystem::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

struct ProgressPage : PageChannel {
  std::mutex mutex;
  std::vector<json> messages;
  void call_back(std::uint64_t id, json message) override {
    std::lock_guard lock(mutex);
    message["channel"] = id;
    messages.push_back(std::move(message));
  }
};

// Where the test build's endpoint points: the web app channel's release description.
constexpr std::string_view description_path = "/web/stable/latest.json";

class Updater : public ::testing::Test {
 protected:
  testing_support::ReleaseHost host;
  testing_support::TempDir work;
  testing_support::AssetFixture assets{{{"/index.html", "x"}}};
  AppContext context = build_app_context(assets.provider());
  AppRuntime runtime{1, 2};
  std::shared_ptr<ProgressPage> page = std::make_shared<ProgressPage>();
  std::shared_ptr<ResourceTable> resources = std::make_shared<ResourceTable>();
  std::unique_ptr<Addon> addon = make_updater_addon();

  void SetUp() override {
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(addon->initialize(AddonHost{context, runtime, nullptr, page, {}, resources}));
  }

  // Offers `version` with a program file signed by `key` (the test build's own by default).
  void offer(std::string_view version, const std::filesystem::path& key = testing_support::test_updater_secret_key()) {
    auto program = work / "program";
    write_file(program, fmt::format("#!/bin/sh\necho {}\n", version));
    host.put("/web/stable/app-next", read_file(program));
    json doc{{"version", version},
             {"notes", "Better anchor watch"},
             {"pub_date", "2026-12-01T10:00:00Z"},
             {"platforms",
              {{updater_platform(),
                {{"url", "https://127.0.0.1:18473/web/stable/app-next"},
                 {"signature", testing_support::minisign_signature(program, false, key)}}}}}};
    host.put(description_path, doc.dump());
  }

  Answer call(std::string command, json args) {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Answer> answer;
    NativeCall c{"plugin:updater|" + command, std::move(args), nullptr, [&](Answer a) {
                   std::lock_guard lock(m);
                   answer = std::move(a);
                   cv.notify_all();
                 }};
    EXPECT_TRUE(addon->handle(command, c));
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(120), [&] { return answer.has_value(); });
    return answer.value_or(std::unexpected(std::string("no answer")));
  }
};

TEST_F(Updater, ANewerReleaseIsOfferedAndItsSignedProgramDownloadedWithProgress) {
  offer("1.0.120");
  auto found = call("check", json::object());
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->is_object()) << found->dump();
  EXPECT_EQ((*found)["version"], "1.0.120");
  EXPECT_EQ((*found)["currentVersion"], "1.0.119");
  EXPECT_EQ((*found)["body"], "Better anchor watch");
  auto rid = (*found)["rid"].get<std::uint64_t>();

  auto downloaded = call("download", {{"rid", rid}, {"onEvent", 9}});
  ASSERT_TRUE(downloaded) << downloaded.error();
  std::lock_guard lock(page->mutex);
  ASSERT_EQ(page->messages.size(), 3u);
  EXPECT_EQ(page->messages[0]["event"], "Started");
  EXPECT_EQ(page->messages[1]["event"], "Progress");
  EXPECT_EQ(page->messages[1]["data"]["chunkLength"], std::string("#!/bin/sh\necho 1.0.120\n").size());
  EXPECT_EQ(page->messages[2], (json{{"event", "Finished"}, {"channel", 9}}));
}

TEST_F(Updater, TheSameOrAnOlderVersionIsNoUpdate) {
  offer("1.0.119");
  EXPECT_EQ(call("check", json::object()), Answer(nullptr));
  offer("1.0.12");
  EXPECT_EQ(call("check", json::object()), Answer(nullptr));
}

TEST_F(Updater, AProgramSignedWithAnotherKeyIsRefused) {
  auto other = testing_support::make_minisign_key(work.path(), "other");
  offer("2.0.0", other);
  auto found = call("check", json::object());
  ASSERT_TRUE(found && found->is_object());
  auto refused = call("download_and_install", {{"rid", (*found)["rid"]}, {"onEvent", 1}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("the update's signature does not verify")) << refused.error();
}

TEST(UpdaterSettings, TheEntryIsCheckedForItsTypes) {
  EXPECT_TRUE(read_updater_settings({{"endpoints", {"https://a/latest.json"}}, {"pubkey", "abc"}}));
  EXPECT_TRUE(read_updater_settings({{"active", true}, {"endpoints", {"https://a"}}, {"pubkey", "k"}}));
  EXPECT_EQ(read_updater_settings({{"endpoints", "https://a"}, {"pubkey", "k"}}).error(),
            "the settings entry `updater` cannot be read: `endpoints` is not a list");
  EXPECT_EQ(read_updater_settings({{"endpoints", {1}}, {"pubkey", "k"}}).error(),
            "the settings entry `updater` cannot be read: an endpoint is not text");
  EXPECT_EQ(read_updater_settings({{"endpoints", json::array()}}).error(),
            "the settings entry `updater` cannot be read: `pubkey` is missing or not text");
  EXPECT_EQ(read_updater_settings(json::array()).error(),
            "the settings entry `updater` cannot be read: it is not an object");
}

TEST(InstallProgramFile, ReplacesTheTargetWithItsModeOrLeavesItAsItWas) {
  testing_support::TempDir dir;
  auto target = dir / "app";
  write_file(target, "old program");
  ::chmod(target.c_str(), 0751);
  ASSERT_TRUE(install_program_file(target, "new program"));
  EXPECT_EQ(read_file(target), "new program");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  // A target that cannot be replaced (a folder in use): it stays, and nothing is left behind.
  auto busy = dir / "busy";
  std::filesystem::create_directory(busy);
  write_file(busy / "inside", "x");
  auto failed = install_program_file(busy, "newer program");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("the update could not be installed (replacing the program: "))
      << failed.error();
  EXPECT_EQ(read_file(busy / "inside"), "x");
  EXPECT_EQ(read_file(target), "new program");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

}  // namespace
}  // namespace app
