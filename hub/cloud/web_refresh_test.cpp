// The web app refresh against the test build's web app channel (HTTPS on loopback with a test
// authority), bundles signed by Debian's minisign with the test updater key.

#include "hub/cloud/web_refresh.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "hub/built_in_addresses.hpp"
#include "hub/cloud/cloud_http.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/release_host.hpp"
#include "testing/tar_bundle.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_waits.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::log_texts;
using testing_support::make_tar;
using testing_support::read_file;
using testing_support::ReleaseHost;
using testing_support::run_to_end;
using testing_support::tar_file;
using testing_support::tar_link;
using testing_support::TarEntry;
using testing_support::TempDir;
using testing_support::write_file;
using Kind = TarEntry::Kind;

// Paths on the test host; they must match the path of web_channel_url, which SetUp checks.
const std::string channel = "/web/stable";
const std::string folder = channel + "/v2.5.0/";
const std::string app_index = "<html><head><title>app</title></head><body>2.5.0</body></html>";

TEST(BundleVersion, is_the_version_member_written_again_as_three_numbers) {
  struct Case {
    std::string json;
    std::optional<std::string> want;
  };
  // A prefix such as "app-v" and a build suffix are dropped and leading zeros vanish, but two
  // numbers are too few, and a number, a missing member or an array at the top gives none.
  const Case cases[] = {
      {R"({"version":"2.5.0"})", "2.5.0"},
      {R"({"version":" v1.02.3 ","notes":"x"})", "1.2.3"},
      {R"({"version":"app-v2.4.0+build.9"})", "2.4.0"},
      {R"({"version":2})", std::nullopt},
      {R"({"name":"2.5.0"})", std::nullopt},
      {R"({"version":"2.5"})", std::nullopt},
      {R"(["2.5.0"])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hub::read_bundle_version(c.json), c.want) << c.json;
}

// EVP_EncodeBlock writes 4 characters for every 3 bytes begun, plus a NUL, and returns the count
// without it. Four bytes need 4 * ((4 + 2) / 3) + 1 = 9; the return value 8 then cuts the NUL off.
std::string base64(const std::string& text) {
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The first three are accepted by the hub. other_key is well formed but made with a different key,
// so it fails to verify, while garbage cannot be read as a signature at all.
enum class Signed { prehashed, legacy, base64, other_key, garbage, missing };

// Runs the refresh against a local host, with the state folder alone in root so that a stray file
// beside it shows. Bundles and the second key are made in work, outside that check. fetch() calls
// the network and disk part directly; refresh() runs the whole step with the context.
class WebRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.ready());
    // Stops the test if the build points anywhere but loopback, so no real channel is asked.
    ASSERT_EQ(hub::web_channel_url, "https://127.0.0.1:18473/web/stable");
    // The refresh's own time limit: a busy machine's test host takes well over 20 s to send the
    // 64 MiB archive.
    auto made = hub::make_cloud_http_client(hub::web_refresh_timeout, 1 << 20);
    // The 1 MiB given as the client's limit does not bound the archive: each fetch passes its own
    // cap, which is how the 64 MiB archive below gets through.
    ASSERT_TRUE(made);
    client = std::move(*made);
    fs::create_directories(base);
    ctx->state_base = base;
  }

  void latest(const std::string& json) { host.put(channel + "/latest.json", json); }

  // Serves `archive` as bundle 2.5.0 with its signature in the form asked for.
  void publish(const std::string& archive, Signed form = Signed::prehashed) {
    // The "v" is dropped by read_bundle_version and put back for the folder, so the files are
    // found under v2.5.0.
    latest(R"({"version":"v2.5.0"})");
    const auto file = work / "bundle.tar.gz";
    write_file(file, archive);
    host.put_copy(folder + "saltwhistler-web.tar.gz", file);
    std::string signature;
    switch (form) {
      case Signed::prehashed:
        signature = testing_support::minisign_signature(file);
        break;
      case Signed::legacy:
        signature = testing_support::minisign_signature(file, true);
        break;
      case Signed::base64:
        // One base64 line around the whole signature text, ended by a newline the check has to
        // tolerate.
        signature = base64(testing_support::minisign_signature(file)) + "\n";
        break;
      case Signed::other_key:
        signature =
            testing_support::minisign_signature(file, false, testing_support::make_minisign_key(work.path(), "other"));
        break;
      case Signed::garbage:
        signature = "this is no signature\n";
        break;
      case Signed::missing:
        // Removed, not merely left out: an earlier publish may have put one there. The return
        // skips the check for an empty signature.
        host.remove(folder + "saltwhistler-web.tar.gz.sig");
        return;
    }
    ASSERT_FALSE(signature.empty());
    host.put(folder + "saltwhistler-web.tar.gz.sig", signature);
  }

  std::expected<std::optional<hub::InstalledWebApp>, std::string> fetch(
      std::optional<std::string> installed = std::nullopt) {
    return run_to_end(hub::fetch_web_bundle(client, base, std::move(installed), hub::built_in_web_channel()));
  }

  // The refresh step as the update check runs it; its log lines.
  std::string refresh() {
    ::testing::internal::CaptureStderr();
    // The channel is passed by reference to a temporary, which lives to the end of this
    // expression; run_to_end finishes the coroutine before that.
    EXPECT_TRUE(run_to_end(hub::refresh_web_bundle(*ctx, hub::built_in_web_channel())));
    return log_texts(::testing::internal::GetCapturedStderr());
  }

  // Only the web folder's own files: no staging folder, nothing beside it.
  void expect_web_folder(const std::vector<std::string>& want) {
    // A missing web folder reads as an empty one, so {} fits failures before and after the folder
    // is made. want has to be in sorted order.
    std::vector<std::string> got;
    if (fs::exists(base / "web")) {
      for (const auto& e : fs::directory_iterator(base / "web")) got.push_back(e.path().filename().string());
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(root.path())) top.push_back(e.path().filename().string());
    EXPECT_EQ(top, std::vector<std::string>{"state"});
  }

  ReleaseHost host;
  TempDir root, work;
  fs::path base = root / "state";
  std::shared_ptr<hub::HubContext> ctx = std::make_shared<hub::HubContext>();
  hub::CloudHttpClient client;
};

TEST_F(WebRefresh, a_signed_bundle_goes_in_service_in_every_signature_form) {
  for (const Signed form : {Signed::prehashed, Signed::legacy, Signed::base64}) {
    // Each form starts from an empty disk and an empty record; otherwise the second would find
    // 2.5.0 in service and do nothing.
    fs::remove_all(base / "web");
    ctx->web_version.unshared() = hub::installed_web_bundle(base);
    publish(make_tar({tar_file("index.html", app_index), tar_file("assets/app.js", "run()")}), form);
    EXPECT_EQ(refresh(), "hub: web app 2.5.0 in service from the latest app release\n");
    const auto& app = ctx->web_version.unshared();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->version, "2.5.0");
    EXPECT_EQ(app->folder, base / "web" / "2.5.0");
    EXPECT_NE(app->index_html.find("window.__SW_HUB_SERVED__"), std::string::npos);
    EXPECT_EQ(read_file(base / "web" / "current"), "2.5.0");
    EXPECT_EQ(read_file(base / "web" / "2.5.0" / "assets" / "app.js"), "run()");
    expect_web_folder({"2.5.0", "current"});
  }
  // In service already: nothing to do, nothing logged, nothing fetched but latest.json.
  const auto before = host.requests();
  EXPECT_EQ(refresh(), "");
  EXPECT_EQ(host.requests().substr(before.size()), "GET /web/stable/latest.json\n");
}

TEST_F(WebRefresh, a_bundle_installed_while_the_web_ui_is_off_waits_on_disk) {
  // With the UI off the bundle is still installed, the marker switched and the same line logged;
  // only the record in the context stays empty.
  ctx->web_ui_disabled = true;
  publish(make_tar({tar_file("index.html", app_index)}));
  EXPECT_EQ(refresh(), "hub: web app 2.5.0 in service from the latest app release\n");
  EXPECT_EQ(read_file(base / "web" / "current"), "2.5.0");
  EXPECT_FALSE(ctx->web_version.unshared());
}

TEST_F(WebRefresh, failures_name_their_step_and_leave_no_staging_folder) {
  const std::string good = make_tar({tar_file("index.html", app_index)});
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::string error;  // the whole sentence, or its start when it ends with ": "
  };
  // The cases roughly follow the order of the refresh's steps, and each setup gets its bundle
  // through the steps before the one that must fail. 70,000 bytes is over the 65,536 allowed for
  // both text files.
  const std::vector<Case> cases = {
      {"no channel", [&] { host.remove(channel + "/latest.json"); }, "stable/latest.json -> HTTP 404 Not Found"},
      {"a number as version", [&] { latest(R"({"version":2})"); }, "stable/latest.json names no usable version"},
      {"no version", [&] { latest(R"({"name":"x"})"); }, "stable/latest.json names no usable version"},
      {"latest.json too large", [&] { latest(R"({"version":"2.5.0","pad":")" + std::string(70'000, 'x') + "\"}"); },
       "stable/latest.json: the answer is larger than 65536 bytes"},
      {"signature missing", [&] { publish(good, Signed::missing); },
       "app release 2.5.0 has no signed web bundle on the CDN (saltwhistler-web.tar.gz.sig -> HTTP 404 Not Found)"},
      {"signature too large",
       [&] {
         publish(good);
         host.put(folder + "saltwhistler-web.tar.gz.sig", std::string(70'000, 'x'));
       },
       "saltwhistler-web.tar.gz.sig: the answer is larger than 65536 bytes"},
      {"another key", [&] { publish(good, Signed::other_key); }, "signature does not verify against the updater key: "},
      {"no signature", [&] { publish(good, Signed::garbage); }, "signature is unreadable: "},
      {"archive over the cap",
       [&] {
         publish(good);
         // Makes the host declare a length one byte over 67,108,864, so the refusal comes from the
         // declared size and no such archive is needed.
         host.put(folder + "saltwhistler-web.tar.gz.declare", "67108865");
       },
       "saltwhistler-web.tar.gz is 67108865 bytes — refusing anything over 67108864"},
      {"archive missing",
       [&] {
         publish(good);
         host.remove(folder + "saltwhistler-web.tar.gz");
       },
       "saltwhistler-web.tar.gz -> HTTP 404 Not Found"},
      {"not gzip", [&] { publish("signed, but no archive"); }, "unpack: "},
      {"files under a top folder", [&] { publish(make_tar({tar_file("dist/index.html", app_index)})); },
       "the archive has no index.html at its root — not a web bundle"},
  };
  for (const auto& c : cases) {
    // The host's files go too, or a case would see what the one before it published.
    fs::remove_all(base / "web");
    fs::remove_all(host.root() / "web");
    c.setup();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(run_to_end(hub::refresh_web_bundle(*ctx, hub::built_in_web_channel())));
    const std::string log = log_texts(::testing::internal::GetCapturedStderr());
    const std::string prefix = "hub: web app not refreshed - ";
    EXPECT_TRUE(log.starts_with(prefix + c.error)) << c.name << ": " << log;
    // Sentences that end with ": " go on with a detail that is left open here; the others must
    // match to the newline.
    if (!c.error.ends_with(": ")) {
      EXPECT_EQ(log, prefix + c.error + "\n") << c.name;
    }
    EXPECT_FALSE(ctx->web_version.unshared()) << c.name;
    expect_web_folder({});
  }
}

// The signature is good, so the bundle reaches the unpacker and it is the entry rules that are
// tested.
TEST_F(WebRefresh, a_hostile_signed_bundle_writes_nothing_outside_its_folder) {
  // Target of the link: if lnk were made and followed, "through" would land here.
  fs::create_directories(root / "elsewhere");
  publish(make_tar({
      tar_file("index.html", app_index),
      tar_file("../../escaped", "x"),
      tar_file((root / "absolute").string(), "x"),
      tar_link(Kind::symlink, "lnk", (root / "elsewhere").string()),
      tar_file("lnk/through", "x"),
  }));
  const auto got = fetch();
  ASSERT_TRUE(got && *got) << (got ? "nothing to do" : got.error());
  EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
  EXPECT_FALSE(fs::exists(root / "escaped"));
  EXPECT_FALSE(fs::exists(root / "absolute"));
  EXPECT_FALSE(fs::is_symlink(base / "web" / "2.5.0" / "lnk"));
}

TEST_F(WebRefresh, a_version_unpacked_before_is_put_in_service_without_a_download) {
  // The state left when the version folder was committed but the marker still names the old one.
  // The host has only latest.json, so an attempt to download would fail.
  fs::create_directories(base / "web" / "2.5.0");
  write_file(base / "web" / "2.5.0" / "index.html", app_index);
  write_file(base / "web" / "current", "2.4.0");
  latest(R"({"version":"2.5.0"})");
  const auto before = host.requests();
  const auto got = fetch("2.4.0");
  ASSERT_TRUE(got && *got) << (got ? "nothing to do" : got.error());
  EXPECT_EQ((*got)->version, "2.5.0");
  EXPECT_EQ(read_file(base / "web" / "current"), "2.5.0");
  EXPECT_EQ(host.requests().substr(before.size()), "GET /web/stable/latest.json\n");
}

TEST_F(WebRefresh, a_v_prefixed_channel_version_equal_to_the_one_in_service_is_nothing_to_do) {
  latest(R"({"version":"v2.4.0"})");
  const auto got = fetch("2.4.0");
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);
  // The answer comes before the state folder is touched.
  EXPECT_FALSE(fs::exists(base / "web"));
}

TEST_F(WebRefresh, an_archive_of_exactly_the_cap_is_downloaded_and_checked) {
  std::string bytes(hub::web_bundle_max_bytes, '\0');
  std::mt19937_64 random(7);
  // The cap is a multiple of 8, so the loop fills the last byte too: the final i is 67,108,856.
  // The fixed seed makes every run use the same bytes, and they form no gzip stream.
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const auto v = random();
    std::memcpy(bytes.data() + i, &v, 8);
  }
  publish(bytes);
  const auto got = fetch();
  ASSERT_FALSE(got);
  // Past the size check and the signature: it fails only as an archive.
  EXPECT_TRUE(got.error().starts_with("unpack: ")) << got.error();
  expect_web_folder({});
}

}  // namespace
