// The install against the test build's release host (HTTPS on loopback, a test authority), with
// checksum lists signed by Debian's minisign. The "binaries" are small scripts that answer
// --version; the running binary is a file in a temporary folder.

#include "hub/cloud/self_update.hpp"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "hub/built_in_addresses.hpp"
#include "hub/cloud/cloud_http.hpp"
#include "hub/cloud/release_process.hpp"
#include "testing/folder_events.hpp"
#include "testing/release_host.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_waits.hpp"

namespace self_update_test {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace std::chrono_literals;
using hub::InstallOutcome;
using testing_support::read_file;
using testing_support::ReleaseHost;
using testing_support::run_to_end;
using testing_support::TempDir;
using testing_support::write_file;

// A digest counts when it is exactly 64 hex digits. A line that fails this is passed over, so the
// search goes on to later lines instead of ending there.
TEST(ReleaseChecksum, the_first_line_naming_the_file_with_a_whole_digest_gives_it_in_lower_case) {
  // `b` is upper-case so that a result of 64 'b' proves the folding. `not_hex` has the right
  // length, 63 + 1, and fails on its last character alone.
  const std::string a(64, 'a'), b(64, 'B'), short_digest(63, 'c'), not_hex = std::string(63, 'd') + "g";
  struct Case {
    std::string list;
    std::optional<std::string> want;
  };
  // Two valid lines for one file give the first one's digest, and a CRLF ending does not become
  // part of the name. The name has to match as a whole word, so `*ovik-hub-linux-x64` is another
  // name and gives none, while extra words between digest and name are ignored.
  const Case cases[] = {
      {a + "  other-file\n" + b + "  ovik-hub-linux-x64\n", std::string(64, 'b')},
      {b + " ovik-hub-linux-x64\r\n" + a + " ovik-hub-linux-x64\n", std::string(64, 'b')},
      {short_digest + "  ovik-hub-linux-x64\n" + a + "  ovik-hub-linux-x64", a},
      {short_digest + "  ovik-hub-linux-x64\n", std::nullopt},
      {not_hex + "  ovik-hub-linux-x64\n", std::nullopt},
      {a + " *ovik-hub-linux-x64\n", std::nullopt},
      {a + "\n", std::nullopt},
      {"ovik-hub-linux-x64\n", std::nullopt},
      {a + " extra words ovik-hub-linux-x64\n", a},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hub::find_release_checksum(c.list, "ovik-hub-linux-x64"), c.want) << c.list;
}

TEST(ReleaseChecksum, matches_compare_trimmed_and_without_regard_to_case) {
  const std::string digest = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";  // "hello"
  EXPECT_TRUE(hub::checksum_matches("hello", digest));
  // The published digest may carry blanks, a line end and capitals; those differences alone must
  // not refuse a good download.
  EXPECT_TRUE(hub::checksum_matches("hello", " 2CF24DBA5FB0A30E26E83B2AC5B9E29E1B161E5C1FA7425E73043362938B9824\n"));
  EXPECT_FALSE(hub::checksum_matches("hello!", digest));
  // Dropping the first digit leaves 63, which must not pass as a partial match.
  EXPECT_FALSE(hub::checksum_matches("hello", digest.substr(1)));
}

TEST(UpdatePaths, live_beside_the_binary_named_after_its_stem) {
  const auto p = hub::update_paths("/var/lib/ovik/Saltwhistler/bin/ovik-hub");
  EXPECT_EQ(p.current, "/var/lib/ovik/Saltwhistler/bin/ovik-hub");
  EXPECT_EQ(p.staged, "/var/lib/ovik/Saltwhistler/bin/ovik-hub.new");
  EXPECT_EQ(p.previous, "/var/lib/ovik/Saltwhistler/bin/ovik-hub.prev");
  // A bare file name has no folder, so the siblings go into "."; the stem drops `.exe`, which
  // gives `ovik-hub.new` and not `ovik-hub.exe.new`.
  const auto bare = hub::update_paths("ovik-hub.exe");
  EXPECT_EQ(bare.staged, fs::path(".") / "ovik-hub.new");
  EXPECT_EQ(bare.previous, fs::path(".") / "ovik-hub.prev");
  // The bytes ff fe are not valid UTF-8, so the stem cannot be used and the name falls back to
  // `ovik-hub` in the same folder.
  EXPECT_EQ(hub::update_paths("/opt/\xff\xfe").staged, "/opt/ovik-hub.new");
}

// Writes a runnable shell script and returns its path. The mode becomes exactly 0700, which the
// install test later compares with the mode of the installed binary.
fs::path script(const TempDir& dir, const std::string& name, const std::string& body) {
  const auto path = dir / name;
  write_file(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

TEST(VersionRun, gives_the_output_of_a_clean_exit_and_refuses_the_rest) {
  TempDir dir;
  // The script exits with 1 unless its first argument is `--version`, so a value here also proves
  // the argument was passed. The output comes back raw, with its leading blank and newline.
  EXPECT_EQ(hub::run_version_check(script(dir, "ok", "[ \"$1\" = --version ] && echo ' 0.3.62'"), 10s), " 0.3.62\n");
  // Standard input is /dev/null: a binary that reads it ends at once.
  EXPECT_EQ(hub::run_version_check(script(dir, "reads", "cat; echo 1.0.0"), 10s), "1.0.0\n");
  // The version is printed before the bad exit, and it still must not be accepted: the exit status
  // decides, not the output.
  EXPECT_EQ(hub::run_version_check(script(dir, "fails", "echo 0.3.62; exit 1"), 10s).error(),
            hub::VersionRunFailure::failed);
  EXPECT_EQ(hub::run_version_check(dir / "missing", 10s).error(), hub::VersionRunFailure::failed);
  EXPECT_EQ(hub::run_version_check(script(dir, "killed", "kill -9 $$"), 10s).error(), hub::VersionRunFailure::failed);
}

TEST(VersionRun, one_that_hangs_is_killed_at_the_limit) {
  TempDir dir;
  const auto pid_file = dir / "pid";
  // `exec` turns the shell into the sleep, so the pid written by `$$` belongs to the process that
  // hangs. Without it the sleep would be a child, and the check below would look at the shell
  // only.
  const auto hang = script(dir, "hang", "echo $$ > " + pid_file.string() + "; exec sleep 600");
  EXPECT_EQ(hub::run_version_check(hang, 500ms).error(), hub::VersionRunFailure::timed_out);
  const int pid = std::stoi(read_file(pid_file));
  // Signal 0 sends nothing and only asks whether the pid exists. It also succeeds for a zombie, so
  // the run must have been both killed and reaped.
  EXPECT_NE(::kill(pid, 0), 0) << "the hung version run is still there";
}

constexpr std::string_view download = "/hub/releases/latest/download";

// Each test gets its own release host, a folder with a fake running binary and a work folder for
// building releases. The usual course is to publish, perhaps spoil what was published, install,
// and then look at the outcome and the files in `bin`.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.ready());
    // `install()` fetches from the built-in address, so a build that names any other host must
    // stop here, before a request leaves the machine.
    ASSERT_EQ(hub::release_download_base,
              fmt::format("https://127.0.0.1:{}{}", testing_support::release_host_port, download))
        << "the test build names the release host on loopback";
    fs::create_directories(bin);
    write_file(binary, "the running hub\n");
    auto made = hub::make_cloud_http_client(20s, 1 << 20);
    ASSERT_TRUE(made);
    client = std::move(*made);
  }

  // Publishes a release whose asset is a script answering `version`, reached through redirects
  // the way a release host hands out its files; `edit` may spoil the published checksum list.
  void publish(const std::string& version, const std::function<void(std::string&)>& edit = {}, bool legacy = false) {
    // The order matters: the asset is written first because the list needs its digest, and the
    // list is written to disk because the signature is made from that file.
    const auto asset = script(work, "asset", "echo " + version);
    host.put_copy("/objects/ovik-hub-linux-x64", asset);
    host.put(std::string(download) + "/ovik-hub-linux-x64.redirect",
             fmt::format("https://127.0.0.1:{}/objects/ovik-hub-linux-x64", testing_support::release_host_port));
    // The first line names another asset, so a lookup that ignored names would take the wrong
    // digest.
    std::string sums = std::string(64, '0') + "  ovik-hub-windows-x64.exe\n" + testing_support::sha256_file_hex(asset) +
                       "  ovik-hub-linux-x64\n";
    write_file(work / "SHA256SUMS", sums);
    const auto signature = testing_support::minisign_signature(work / "SHA256SUMS", legacy);
    // The edit comes after signing and changes only the published text, so the signature no longer
    // covers it.
    if (edit) edit(sums);
    host.put("/hub/releases/download/daemon-v" + version + "/SHA256SUMS", sums);
    // This redirect is relative, unlike the asset's. From
    // `/hub/releases/latest/download/SHA256SUMS`, the two `..` lead to `/hub/releases/`, and the
    // rest gives `/hub/releases/download/daemon-v0.3.62/SHA256SUMS`, where the list was just put.
    host.put(std::string(download) + "/SHA256SUMS.redirect", "../../download/daemon-v" + version + "/SHA256SUMS");
    host.put(std::string(download) + "/SHA256SUMS.minisig", signature);
  }

  // The running version is fixed at 0.3.61, so a published 0.3.62 is newer and 0.3.61 is not.
  // `limit` bounds the version run, not the downloads. The source is a temporary taken by
  // reference, so the install has to finish within this one expression.
  InstallOutcome install(std::chrono::milliseconds limit = 30s) {
    return run_to_end(hub::install_release_from(client, hub::built_in_release_source(), binary, "0.3.61", limit));
  }

  // A failed install leaves the running binary alone and stages nothing.
  void expect_untouched() {
    EXPECT_EQ(read_file(binary), "the running hub\n");
    EXPECT_FALSE(fs::exists(bin / "ovik-hub.new"));
    // A missing `.prev` shows that the install stopped before it gave the running binary its
    // second name.
    EXPECT_FALSE(fs::exists(bin / "ovik-hub.prev"));
  }

  ReleaseHost host;
  TempDir dir, work;
  // Members are initialised in the order they are declared: `bin` needs `dir`, and `binary` needs
  // `bin`.
  fs::path bin = dir / "bin";
  fs::path binary = bin / "ovik-hub";
  hub::CloudHttpClient client;
};

TEST_F(Install, a_signed_newer_release_replaces_the_binary_and_keeps_the_old_one_as_previous) {
  // Both signature forms the helper can make must be accepted. The second pass first restores the
  // old binary and removes `.prev`, so it cannot pass on what the first one left.
  for (bool legacy : {false, true}) {
    write_file(binary, "the running hub\n");
    fs::remove(bin / "ovik-hub.prev");
    publish("0.3.62", {}, legacy);
    const auto outcome = install();
    ASSERT_EQ(outcome.kind, InstallOutcome::Kind::installed) << outcome.text;
    EXPECT_EQ(outcome.text, "0.3.62");
    EXPECT_EQ(read_file(binary), "#!/bin/sh\necho 0.3.62\n");
    // HTTP carries no file mode, so the install itself has to make the staged file executable.
    EXPECT_EQ(fs::status(binary).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(read_file(bin / "ovik-hub.prev"), "the running hub\n");
    EXPECT_FALSE(fs::exists(bin / "ovik-hub.new"));
  }
}

// The service's path names a runnable binary at every moment: the running binary gets its second
// name first, and the new one takes the path in one rename, so the name never leaves the folder.
TEST_F(Install, the_binarys_name_never_leaves_its_folder_while_the_release_goes_in) {
  publish("0.3.62");
  struct stat running {};
  ASSERT_EQ(::stat(binary.c_str(), &running), 0);
  // The watch starts after the fixture has written the binary and before the install, so the
  // events seen are the install's own.
  testing_support::FolderEvents events(bin);
  ASSERT_TRUE(events.watching());
  const auto outcome = install();
  ASSERT_EQ(outcome.kind, InstallOutcome::Kind::installed) << outcome.text;
  const auto seen = events.take();
  EXPECT_FALSE(testing_support::FolderEvents::name_left(seen, "ovik-hub"));
  bool replaced = false;
  // A rename reports its target name with IN_MOVED_TO; writing into the existing file would not,
  // and would leave a half-written binary under the service's path for a while.
  for (const auto& e : seen) replaced = replaced || (e.name == "ovik-hub" && (e.mask & IN_MOVED_TO) != 0);
  EXPECT_TRUE(replaced) << "the new binary took the path in a rename";
  struct stat previous {};
  ASSERT_EQ(::stat((bin / "ovik-hub.prev").c_str(), &previous), 0);
  // An equal inode number means `.prev` is the same file under another name, not a copy.
  EXPECT_EQ(previous.st_ino, running.st_ino) << "the previous version is the file that ran";
  EXPECT_EQ(read_file(bin / "ovik-hub.prev"), "the running hub\n");
  EXPECT_EQ(read_file(binary), "#!/bin/sh\necho 0.3.62\n");
}

// An equal version is an outcome of its own, not a failure, and the staged download has to be gone
// afterwards here too.
TEST_F(Install, a_release_that_is_not_newer_changes_nothing) {
  publish("0.3.61");
  const auto outcome = install();
  EXPECT_EQ(outcome.kind, InstallOutcome::Kind::not_newer) << outcome.text;
  expect_untouched();
}

TEST_F(Install, refusals_leave_no_staged_file_and_say_why) {
  const auto other_key = testing_support::make_minisign_key(work.path(), "other");
  struct Case {
    std::string name;
    std::function<void()> spoil;
    std::string want;
  };
  const std::string asset_path = std::string(download) + "/ovik-hub-linux-x64";
  const Case cases[] = {
      {"digest mismatch",
       [&] {
         publish("0.3.62");
         // The changed script still answers 0.3.62, so the digest is the one thing that can refuse
         // it.
         host.put("/objects/ovik-hub-linux-x64", "#!/bin/sh\necho 0.3.62 # changed after the checksum\n");
       },
       "the download did not match its published checksum"},
      {"missing signature",
       [&] {
         publish("0.3.62");
         host.remove(std::string(download) + "/SHA256SUMS.minisig");
       },
       "could not fetch the checksums' signature: HTTP 404"},
      {"signature by another key",
       [&] {
         publish("0.3.62");
         host.put(std::string(download) + "/SHA256SUMS.minisig",
                  testing_support::minisign_signature(work / "SHA256SUMS", false, other_key));
       },
       "the release's checksums are not trusted: signature does not verify against the updater key: it was made "
       "with another key"},
      {"list changed after signing",
       [&] { publish("0.3.62", [](std::string& sums) { sums.insert(0, std::string(64, '1') + "  extra\n"); }); },
       "the release's checksums are not trusted: signature does not verify against the updater key: the signature "
       "does not match the content"},
      {"signature that is no signature",
       [&] {
         publish("0.3.62");
         host.put(std::string(download) + "/SHA256SUMS.minisig", "<html>not found</html>");
       },
       "the release's checksums are not trusted: signature is unreadable: it has fewer than four lines"},
      {"no checksum list",
       [&] {
         publish("0.3.62");
         // The list still exists under its versioned path; without the redirect the `latest`
         // address answers 404.
         host.remove(std::string(download) + "/SHA256SUMS.redirect");
       },
       "could not fetch checksums: HTTP 404"},
      {"no checksum for the asset",
       [&] {
         publish("0.3.62");
         const auto sums = work / "SHA256SUMS";
         // The new list is signed again below, so it passes the signature check and the refusal
         // comes from the lookup of the name.
         write_file(sums, std::string(64, 'a') + "  ovik-hub-windows-x64.exe\n");
         host.put("/hub/releases/download/daemon-v0.3.62/SHA256SUMS", read_file(sums));
         host.put(std::string(download) + "/SHA256SUMS.minisig", testing_support::minisign_signature(sums));
       },
       "the release has no checksum for ovik-hub-linux-x64"},
      {"a redirect to plain http",
       [&] {
         publish("0.3.62");
         host.put(asset_path + ".redirect", "http://127.0.0.1:18472/objects/ovik-hub-linux-x64");
       },
       "download failed: a redirect to an address that is not https"},
      {"a binary over 256 MiB, refused from its declared length",
       [&] {
         publish("0.3.62");
         host.remove(asset_path + ".redirect");
         // One byte over the cap of 268435456. The redirect is removed first so that the asset's
         // own address answers with this length.
         host.put(asset_path + ".declare", "268435457");
       },
       "download failed: the answer is larger than 268435456 bytes"},
      {"a checksum list over 1 MiB without a declared length",
       [&] {
         // 1048576 characters on top of the list's own lines exceed the cap, and with a chunked
         // answer this shows only while the bytes arrive. The edit also breaks the signature, but
         // the size is refused first.
         publish("0.3.62", [](std::string& sums) { sums += std::string(1 << 20, '#'); });
         host.put("/hub/releases/download/daemon-v0.3.62/SHA256SUMS.chunked", "");
       },
       "could not fetch checksums: the answer is larger than 1048576 bytes"},
      {"a binary whose version check fails",
       [&] {
         publish("0.3.62");
         // The digest and signature are made anew for this script, so every check before the
         // version run passes.
         const auto asset = script(work, "asset", "echo 0.3.62; exit 1");
         host.put_copy("/objects/ovik-hub-linux-x64", asset);
         const auto sums = work / "SHA256SUMS";
         write_file(sums, testing_support::sha256_file_hex(asset) + "  ovik-hub-linux-x64\n");
         host.put("/hub/releases/download/daemon-v0.3.62/SHA256SUMS", read_file(sums));
         host.put(std::string(download) + "/SHA256SUMS.minisig", testing_support::minisign_signature(sums));
       },
       "the downloaded binary would not run its version check"},
  };
  for (const auto& c : cases) {
    // Emptying the host keeps one case's leftovers, such as a `.declare` or `.chunked` file, from
    // deciding the next.
    fs::remove_all(host.root());
    fs::create_directories(host.root());
    c.spoil();
    const auto outcome = install();
    EXPECT_EQ(outcome.kind, InstallOutcome::Kind::failed) << c.name;
    // The whole sentence is compared, which shows that the case failed at its intended step and
    // not at an earlier one.
    EXPECT_EQ(outcome.text, c.want) << c.name;
    expect_untouched();
  }
}

TEST_F(Install, a_second_install_waits_for_the_first_and_finds_its_version_in_place) {
  publish("0.3.62");
  hub::ReleaseInstallState state;
  asio::io_context io;
  // A named variable, because both coroutines keep a reference to it until `io.run()` has finished
  // them.
  const auto source = hub::built_in_release_source();
  auto first = asio::co_spawn(io, hub::install_release_once(state, client, source, binary, "0.3.61"), asio::use_future);
  // The second install is also told 0.3.61. By that alone 0.3.62 would be newer, so `not_newer`
  // proves it compared with the version the first one recorded in `state`.
  auto second =
      asio::co_spawn(io, hub::install_release_once(state, client, source, binary, "0.3.61"), asio::use_future);
  // Nothing runs before this call, so both installs are pending together. The futures are read
  // after it; waiting on them earlier would block this thread for good.
  io.run();
  const auto a = first.get(), b = second.get();
  EXPECT_EQ(a.kind, InstallOutcome::Kind::installed) << a.text;
  EXPECT_EQ(b.kind, InstallOutcome::Kind::not_newer) << b.text;
  // A second replacement would have made the new binary the previous one and lost the file to go
  // back to.
  EXPECT_EQ(read_file(bin / "ovik-hub.prev"), "the running hub\n") << "the first install's previous binary is kept";
  EXPECT_EQ(*state.installed.unshared(), "0.3.62");
}

TEST_F(Install, a_staged_binary_whose_version_check_hangs_is_stopped_and_deleted) {
  // The script ignores its argument and never answers. It is published by hand because `publish()`
  // writes a script that does; digest and signature are valid, so the install gets as far as the
  // version run.
  const auto asset = script(work, "asset", "exec sleep 600");
  host.put_copy("/objects/ovik-hub-linux-x64", asset);
  host.put(std::string(download) + "/ovik-hub-linux-x64.redirect",
           fmt::format("https://127.0.0.1:{}/objects/ovik-hub-linux-x64", testing_support::release_host_port));
  write_file(work / "SHA256SUMS", testing_support::sha256_file_hex(asset) + "  ovik-hub-linux-x64\n");
  host.put(std::string(download) + "/SHA256SUMS", read_file(work / "SHA256SUMS"));
  host.put(std::string(download) + "/SHA256SUMS.minisig", testing_support::minisign_signature(work / "SHA256SUMS"));
  // The short limit keeps the test quick and reappears in the expected sentence as "2 seconds".
  const auto outcome = install(2s);
  EXPECT_EQ(outcome.kind, InstallOutcome::Kind::failed);
  EXPECT_EQ(outcome.text,
            "the downloaded binary did not finish its version check within 2 seconds - it was stopped and deleted");
  expect_untouched();
}

}  // namespace
}  // namespace self_update_test
