/*
 * Drives the updater end to end against a local release host, then tests its helper functions
 * alone. Through the fixture, a test first offers a signed release, then sends `check`, and passes
 * the `rid` from that answer to `download` or `download_and_install`. Answers come back through a
 * callback, progress through the page channel, and the effect of an install is read from the
 * program file and the folder around it. The plain tests at the end call the settings reader, the
 * installer, the program check and the comment reader directly, with no host.
 */
#include "app/addons/updater_addon.hpp"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>

#include "app/addons/app_addons.hpp"
#include "app/addons/resource_table.hpp"
#include "testing/asset_fixture.hpp"
#include "testing/build_paths.hpp"
#include "testing/process.hpp"
#include "testing/release_host.hpp"
#include "testing/temp_dir.hpp"

namespace app {
namespace {

using json = nlohmann::json;

using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::write_file;

// The trusted comment a release's signature carries for its program file.
std::string release_comment(std::string_view version) {
  return fmt::format("file:{} version:{}", updater_program_file(), version);
}

// What the program file at `path` says when it runs.
std::string run_program(const std::filesystem::path& path) {
  testing_support::ChildProcess run(path.string(), {{}, {}});
  return run.stdout_when_done(60s);
}

// Sorted because a directory iterator gives its entries in no fixed order, while the tests compare
// the whole list.
std::vector<std::string> folder_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

// Collects progress messages under a lock, since they may arrive on a thread of the run time while
// the test reads them. The channel number is added to each message, so a call with `onEvent` 9 can
// be recognised by `"channel": 9`.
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

// Members are built in the order they are declared, and later ones use earlier ones: `program`
// needs `work`, `context` needs `assets`, `addon` needs `program`. They are destroyed in reverse,
// so `addon` goes before the run time and the temporary folders.
class Updater : public ::testing::Test {
 protected:
  testing_support::ReleaseHost host;
  testing_support::TempDir work, files;
  // The program the updater installs over: a copy of the first build of a stand-in for the app.
  std::filesystem::path program = work / "app";
  // Kept in memory so that a refused install can be shown to have left `program` byte for byte the
  // same.
  std::string first_build = read_file(testing_support::app_stand_in_build(1));
  testing_support::AssetFixture assets{{{"/index.html", "x"}}};
  AppContext context = build_app_context(assets.provider());
  AppRuntime runtime{1, 2};
  std::shared_ptr<ProgressPage> page = std::make_shared<ProgressPage>();
  std::shared_ptr<ResourceTable> resources = std::make_shared<ResourceTable>();
  std::unique_ptr<Addon> addon = make_updater_addon(program);

  void SetUp() override {
    ASSERT_TRUE(host.ready());
    // Installs replace this copy, so the build output that other tests read stays unchanged.
    std::filesystem::copy_file(testing_support::app_stand_in_build(1), program);
    ASSERT_TRUE(addon->initialize(AddonHost{context, runtime, nullptr, page, {}, resources}));
  }

  // Offers `version` with `content` as its program file, signed by `key` (the test build's own by
  // default) with the trusted comment a release carries for it, or with `comment`.
  void offer(std::string_view version, std::string_view content, std::string comment = {},
             const std::filesystem::path& key = testing_support::test_updater_secret_key()) {
    // The file to sign lies in `files`, not `work`, because tests list `work` to show that nothing
    // but `app` is left there.
    auto file = files / "program";
    write_file(file, content);
    // The path has to match the one in `url` below, or the updater would fetch something other
    // than what was signed.
    host.put("/web/stable/app-next", content);
    // An empty comment stands for the default one, so this helper cannot offer a release whose
    // trusted comment is really empty.
    if (comment.empty()) comment = release_comment(version);
    json doc{{"version", version},
             {"notes", "Better anchor watch"},
             {"pub_date", "2026-12-01T10:00:00Z"},
             {"platforms",
              {{updater_platform(),
                {{"url", "https://127.0.0.1:18473/web/stable/app-next"},
                 {"signature", testing_support::minisign_signature(file, false, key, comment)}}}}}};
    host.put(description_path, doc.dump());
  }

  // A shell script is enough for `check` and `download`. Installing needs a real program, since a
  // script is refused there as "not a program".
  void offer(std::string_view version) { offer(version, fmt::format("#!/bin/sh\necho {}\n", version)); }

  // Checks for the offer and installs it.
  Answer install() {
    // A failed check is passed on as it is. A null answer, meaning no update, is turned into an
    // error, because there is no `rid` to install from.
    auto found = call("check", json::object());
    if (!found) return found;
    if (!found->is_object()) return std::unexpected("no update offered: " + found->dump());
    return call("download_and_install", {{"rid", (*found)["rid"]}, {"onEvent", 1}});
  }

  // Makes the callback-based `handle` a blocking call. The answer may come before `handle` returns
  // or later from another thread; the predicate on `answer` covers both, so an early notification
  // is not lost.
  Answer call(std::string command, json args) {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Answer> answer;
    NativeCall c{"plugin:updater|" + command, std::move(args), nullptr, [&](Answer a) {
                   std::lock_guard lock(m);
                   answer = std::move(a);
                   // Notified with the lock still held, so the waiting thread cannot see the
                   // answer, return and destroy `cv` while notify_all is running.
                   cv.notify_all();
                 }};
    EXPECT_TRUE(addon->handle(command, c));
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(120), [&] { return answer.has_value(); });
    // With no answer after 120 seconds the test gets an ordinary error to report and does not
    // hang.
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
  // The handle by which later commands name this offer; `download` receives it instead of a
  // version or an address.
  auto rid = (*found)["rid"].get<std::uint64_t>();

  auto downloaded = call("download", {{"rid", rid}, {"onEvent", 9}});
  ASSERT_TRUE(downloaded) << downloaded.error();
  std::lock_guard lock(page->mutex);
  // The script is 23 bytes long (10 for its first line, 13 for the echo line) and is expected as
  // one chunk, hence a single Progress between Started and Finished.
  ASSERT_EQ(page->messages.size(), 3u);
  EXPECT_EQ(page->messages[0]["event"], "Started");
  EXPECT_EQ(page->messages[1]["event"], "Progress");
  EXPECT_EQ(page->messages[1]["data"]["chunkLength"], std::string("#!/bin/sh\necho 1.0.120\n").size());
  EXPECT_EQ(page->messages[2], (json{{"event", "Finished"}, {"channel", 9}}));
}

TEST_F(Updater, TheSameOrAnOlderVersionIsNoUpdate) {
  offer("1.0.119");
  EXPECT_EQ(call("check", json::object()), Answer(nullptr));
  // Version parts must be compared as numbers: 12 is less than 119, so this is older than 1.0.119,
  // though as text "1.0.12" would sort after it.
  offer("1.0.12");
  EXPECT_EQ(call("check", json::object()), Answer(nullptr));
}

TEST_F(Updater, AProgramSignedWithAnotherKeyIsRefused) {
  auto other = testing_support::make_minisign_key(files.path(), "other");
  // The trusted comment is correct for this release, so the key is the only thing that can cause
  // the refusal.
  offer("2.0.0", "#!/bin/sh\n", release_comment("2.0.0"), other);
  auto found = call("check", json::object());
  // The offer still appears, because the signature is checked only once the program has been
  // downloaded.
  ASSERT_TRUE(found && found->is_object());
  auto refused = call("download_and_install", {{"rid", (*found)["rid"]}, {"onEvent", 1}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("the update's signature does not verify")) << refused.error();
}

TEST_F(Updater, OnlyThisPlatformsProgramSignedForTheOfferedVersionIsInstalled) {
  const std::string second_build = read_file(testing_support::app_stand_in_build(2));
  // The same program as built for another processor.
  std::string other_machine = second_build;
  // In an ELF header the type takes bytes 16 and 17 and the machine bytes 18 and 19, low byte
  // first here. On x86-64 byte 18 changes from 62 to 183; both machine numbers fit one byte, so
  // byte 19 is zero.
  other_machine[EI_NIDENT + 2] = static_cast<char>(other_machine[EI_NIDENT + 2] == EM_X86_64 ? EM_AARCH64 : EM_X86_64);
  other_machine[EI_NIDENT + 3] = 0;
  const std::string platform_file = updater_program_file();
  // Every file is signed with the updater key; only what the signature says it covers differs.
  const struct Case {
    const char* what;
    std::string content;
    std::string comment;
    // Compared in full, so each case must fail for its own reason and not at some other check.
    std::string error;
  } cases[] = {
      {"the hub's checksum list, signed as itself", std::string(64, 'a') + "  ovik-hub-linux-x64\n",
       "timestamp:1765000000\tfile:SHA256SUMS\thashed",
       "the update's signature is not for it: its trusted comment names no version"},
      {"the hub's checksum list, signed as a release", std::string(64, 'a') + "  ovik-hub-linux-x64\n",
       "file:SHA256SUMS version:1.0.120",
       "the update's signature is not for it: it was made for SHA256SUMS, not " + platform_file},
      {"an older release offered as a newer one", second_build, release_comment("1.0.100"),
       "the update's signature is not for it: it was made for version 1.0.100, not 1.0.120"},
      {"a text file", "#!/bin/sh\necho 1.0.120\n", release_comment("1.0.120"),
       "the update could not be installed: it is not a program"},
      {"a program for another processor", other_machine, release_comment("1.0.120"),
       "the update could not be installed: it is a program for another kind of computer"},
  };
  // The first two cases also fix the order of checks: a comment without a version is refused for
  // that before its file name is compared. Every round must leave the first build in place, which
  // is why one program file serves them all.
  for (const auto& c : cases) {
    offer("1.0.120", c.content, c.comment);
    auto refused = install();
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error(), c.error) << c.what;
    EXPECT_TRUE(read_file(program) == first_build) << c.what;
    EXPECT_EQ(folder_names(work.path()), std::vector<std::string>{"app"}) << c.what << ": nothing left beside it";
  }

  // The same fixture now accepts a proper release, which shows that the refusals came from the
  // cases and not from the setup.
  offer("1.0.120", second_build);
  auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(read_file(program) == second_build);
  // Running the result shows that it was installed as an executable file, not only with the right
  // bytes.
  EXPECT_EQ(run_program(program), "build 2\n");
  EXPECT_EQ(folder_names(work.path()), std::vector<std::string>{"app"});
}

TEST_F(Updater, OneUpdateIsDownloadedOnceAtATime) {
  offer("1.0.120", read_file(testing_support::app_stand_in_build(2)));
  host.put("/web/stable/app-next.stall", "");  // the download stays under way
  auto found = call("check", json::object());
  ASSERT_TRUE(found && found->is_object());
  std::promise<Answer> first;
  // Sent straight to `handle`, because `call` would wait for an answer that the stalled download
  // does not give yet.
  NativeCall download{"plugin:updater|download", json{{"rid", (*found)["rid"]}}, nullptr,
                      [&](Answer a) { first.set_value(std::move(a)); }};
  ASSERT_TRUE(addon->handle("download", download));
  // A different command for the same `rid` is refused too: downloading and installing count as one
  // activity.
  auto second = call("download_and_install", {{"rid", (*found)["rid"]}, {"onEvent", 2}});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "the update is already being downloaded or installed");
  // The host going away ends the first download; the program stays as it was.
  host.stop();
  // Waits without a time limit, so the host must be stopped first; until then the stalled download
  // would keep this from returning.
  auto first_answer = first.get_future().get();
  EXPECT_FALSE(first_answer);
  EXPECT_TRUE(read_file(program) == first_build);
}

TEST(UpdaterSettings, TheEntryIsCheckedForItsTypes) {
  EXPECT_TRUE(read_updater_settings({{"endpoints", {"https://a/latest.json"}}, {"pubkey", "abc"}}));
  // Members the updater does not use, such as `active`, do not make the entry unreadable.
  EXPECT_TRUE(read_updater_settings({{"active", true}, {"endpoints", {"https://a"}}, {"pubkey", "k"}}));
  // A single address still has to be in a list. Here it is bare text, while the braces around the
  // address in the cases above make a list of one.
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
  const std::string old_program = read_file(testing_support::app_stand_in_build(1)),
                    new_program = read_file(testing_support::app_stand_in_build(2));
  testing_support::TempDir dir;
  auto target = dir / "app";
  write_file(target, old_program);
  ::chmod(target.c_str(), 0751);
  ASSERT_TRUE(install_program_file(target, new_program));
  EXPECT_TRUE(read_file(target) == new_program);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits from `st_mode`. 0751 differs from the 0755 fallback, so a
  // match proves that the mode was taken from the old target.
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  // A target that cannot be replaced (a folder in use): it stays, and nothing is left behind.
  auto busy = dir / "busy";
  // A file cannot be renamed over a folder, so the failure comes at the last step, when the staged
  // file already exists and has to be removed.
  std::filesystem::create_directory(busy);
  write_file(busy / "inside", "x");
  auto failed = install_program_file(busy, old_program);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("the update could not be installed (replacing the program: "))
      << failed.error();
  EXPECT_EQ(read_file(busy / "inside"), "x");
  EXPECT_TRUE(read_file(target) == new_program);
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"app", "busy"}));
}

TEST(InstallProgramFile, NeverWritesThroughWhatAlreadyStandsAtTheStagingName) {
  testing_support::TempDir dir;
  auto target = dir / "app";
  write_file(target, read_file(testing_support::app_stand_in_build(1)));
  write_file(dir / "victim", "someone else's file");
  // Must be the same name the installer forms, the target's name with ".update-" and the process
  // id; otherwise the link would not be in its way and the install would succeed.
  auto staging = dir / fmt::format("app.update-{}", ::getpid());
  std::filesystem::create_symlink(dir / "victim", staging);
  auto failed = install_program_file(target, read_file(testing_support::app_stand_in_build(2)));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the update could not be installed (staging: File exists)");
  EXPECT_EQ(read_file(dir / "victim"), "someone else's file");
  // The installer may remove only a staging file it created itself, so a name that was already
  // taken must survive the failure.
  EXPECT_TRUE(std::filesystem::is_symlink(staging)) << "left as it was";
  EXPECT_TRUE(read_file(target) == read_file(testing_support::app_stand_in_build(1)));
}

TEST(ProgramCheck, OnlyAnElfProgramOfThisMachineRuns) {
  // 64 bytes hold a complete 64-bit ELF header, which is all the check needs to see.
  const std::string elf = read_file(testing_support::app_stand_in_build(1)).substr(0, 64);
  // Gives a copy with one byte changed, so each refusal below can be traced to a single header
  // field.
  auto with = [&](std::size_t at, unsigned char value) {
    auto changed = elf;
    changed[at] = static_cast<char>(value);
    return changed;
  };
  // The ten-byte case begins like an ELF file but ends inside the 16-byte identification, so the
  // length must be checked before later fields are read. A relocatable object (ET_REL) is for this
  // machine, yet it cannot be run.
  const std::pair<std::string, std::string> refused[] = {
      {"", "it is not a program"},
      {"#!/bin/sh\n", "it is not a program"},
      {elf.substr(0, 10), "it is not a program"},
      {with(EI_CLASS, elf[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64),
       "it is a program for another kind of computer"},
      {with(EI_DATA, elf[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB),
       "it is a program for another kind of computer"},
      {with(EI_NIDENT, ET_REL), "it is not a program"},
      {with(EI_NIDENT + 2, EM_S390), "it is a program for another kind of computer"},
  };
  // The unchanged header passes, so the altered byte is what causes the refusals below.
  EXPECT_TRUE(check_program_for_this_machine(elf));
  for (const auto& [head, why] : refused) EXPECT_EQ(check_program_for_this_machine(head).error(), why) << head.size();
}

TEST(ReleaseComment, NamesTheFileAndTheVersionOnceEach) {
  // Tabs and spaces both separate words, and words with other labels, such as `timestamp:`, are
  // passed over.
  const auto read = read_release_comment("timestamp:1765000000\tfile:app-linux-x86_64 version:1.0.120");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->file, "app-linux-x86_64");
  EXPECT_EQ(read->version, "1.0.120");
  // An empty name counts as missing, and a repeated field is refused rather than one of the two
  // being picked. When both fields are missing, the file is reported first.
  const std::pair<const char*, const char*> refused[] = {
      {"timestamp:1765000000\tfile:SHA256SUMS\thashed", "its trusted comment names no version"},
      {"version:1.0.120", "its trusted comment names no file"},
      {"file: version:1.0.120", "its trusted comment names no file"},
      {"file:a file:b version:1", "its trusted comment names file twice"},
      {"file:a version:1 version:2", "its trusted comment names version twice"},
      {"", "its trusted comment names no file"},
  };
  for (const auto& [comment, why] : refused) EXPECT_EQ(read_release_comment(comment).error(), why) << comment;
}

}  // namespace
}  // namespace app
