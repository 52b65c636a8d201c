// The image download against a real HTTPS server on loopback (testing/fake_release_host.py) whose
// certificate, for 127.0.0.1 only, a test authority signed.

#include "app/router_ssh/router_os_download.hpp"

#include <stdlib.h>

#include <future>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "app/router_ssh/sw_os_flash.hpp"
#include "common/sha256.hpp"
#include "testing/release_host.hpp"
#include "testing/router_ssh_test_bed.hpp"

namespace app::router_ssh {
namespace {

using common::sha256_hex;
using testing_support::ReleaseHost;
using testing_support::RouterSshTestBed;

const std::string base = "https://127.0.0.1:18472";

class RouterOsDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host_.ready()) GTEST_SKIP() << "the test release host did not start";
    for (int i = 0; i < 200000; ++i) image_.push_back(static_cast<char>((i * 31 + i / 7) & 0xff));
    host_.put("/router-os/1.4.0/image.bin", image_);
  }
  std::expected<std::string, std::string> download(const std::string& url, std::uint64_t size, std::string sha256 = "",
                                                   std::chrono::milliseconds limit = ROUTER_OS_DOWNLOAD_TIME_LIMIT) {
    if (sha256.empty()) sha256 = sha256_hex(image_);
    return bed_.run(download_router_os_image(bed_.runtime.io().get_executor(), url, size, sha256, limit));
  }

  ReleaseHost host_;
  RouterSshTestBed bed_;
  std::string image_;
};

TEST_F(RouterOsDownload, KeepsAnImageOfTheExpectedSizeAndDigest) {
  const auto got = download(base + "/router-os/1.4.0/image.bin", image_.size());
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, image_);
  // Redirects are followed to https addresses, relative ones included.
  host_.put("/router-os/latest.bin.redirect", base + "/router-os/moved.bin");
  host_.put("/router-os/moved.bin.redirect", "/router-os/1.4.0/image.bin");
  EXPECT_EQ(download(base + "/router-os/latest.bin", image_.size()).value(), image_);
  // So is a body sent in chunks.
  host_.put("/router-os/1.4.0/chunked.bin", image_);
  host_.put("/router-os/1.4.0/chunked.bin.chunked", "");
  EXPECT_EQ(download(base + "/router-os/1.4.0/chunked.bin", image_.size()).value(), image_);
}

TEST_F(RouterOsDownload, RefusesAnImageOfAnotherSizeOrDigest) {
  const std::string url = base + "/router-os/1.4.0/image.bin";
  EXPECT_EQ(download(url, image_.size() - 1).error(),
            "The downloaded image is larger than the signed manifest says — nothing was changed on the router.");
  EXPECT_EQ(download(url, image_.size() + 1).error(),
            "The downloaded image is not the size the signed manifest says — nothing was changed on the router.");
  EXPECT_EQ(download(url, image_.size(), std::string(64, 'a')).error(),
            "The downloaded image does not match the signed manifest's checksum — nothing was changed on the router.");
  host_.put("/router-os/1.4.0/chunked.bin", image_);
  host_.put("/router-os/1.4.0/chunked.bin.chunked", "");
  EXPECT_EQ(download(base + "/router-os/1.4.0/chunked.bin", 1000).error(),
            "The downloaded image is larger than the signed manifest says — nothing was changed on the router.");
}

TEST_F(RouterOsDownload, AnswersTheServersRefusalsAndBrokenTransfers) {
  EXPECT_EQ(download(base + "/router-os/missing.bin", 10).error(), "Could not download Saltwhistler OS (HTTP 404).");
  host_.put("/router-os/gone.bin.status", "503");
  EXPECT_EQ(download(base + "/router-os/gone.bin", 10).error(), "Could not download Saltwhistler OS (HTTP 503).");
  host_.put("/router-os/plain.bin.redirect", "http://127.0.0.1:18472/router-os/1.4.0/image.bin");
  EXPECT_EQ(download(base + "/router-os/plain.bin", image_.size()).error(),
            "Could not download Saltwhistler OS: http://127.0.0.1:18472/router-os/1.4.0/image.bin is not an https "
            "address");
  host_.put("/router-os/loop.bin.redirect", "/router-os/loop.bin");
  EXPECT_EQ(download(base + "/router-os/loop.bin", 10).error(),
            "Could not download Saltwhistler OS: too many redirects");
  host_.put("/router-os/cut.bin.declare", "5000");
  EXPECT_TRUE(download(base + "/router-os/cut.bin", 5000)
                  .error()
                  .starts_with("The Saltwhistler OS download was interrupted: "));
  // A body that stops arriving ends at the time limit (shortened here).
  host_.put("/router-os/1.4.0/stalled.bin", image_);
  host_.put("/router-os/1.4.0/stalled.bin.stall", "");
  EXPECT_TRUE(download(base + "/router-os/1.4.0/stalled.bin", image_.size(), "", std::chrono::seconds(1))
                  .error()
                  .starts_with("The Saltwhistler OS download was interrupted: "));
  EXPECT_TRUE(
      download("https://127.0.0.1:1/router-os/x.bin", 10).error().starts_with("Could not download Saltwhistler OS: "));
}

// The stream's time-out and its reads meet on one strand. Several stalled downloads at once, on
// the app's two threads, end at their limit with the interrupted sentence (and, under the thread
// sanitizer, without a race between the time-out closing a socket and a read completing). The
// limit also bounds the connection and the answer's head: on a busy machine six handshakes at once
// took longer than 400 ms, so it stands above them.
TEST_F(RouterOsDownload, BodiesThatStallPastTheLimitEndAtTheLimit) {
  host_.put("/router-os/1.4.0/stalled.bin", image_);
  host_.put("/router-os/1.4.0/stalled.bin.stall", "");
  std::vector<std::future<std::expected<std::string, std::string>>> downloads;
  for (int i = 0; i < 6; ++i) {
    downloads.push_back(boost::asio::co_spawn(
        bed_.runtime.io(),
        download_router_os_image(bed_.runtime.io().get_executor(), base + "/router-os/1.4.0/stalled.bin", image_.size(),
                                 sha256_hex(image_), std::chrono::seconds(5)),
        boost::asio::use_future));
  }
  for (auto& download : downloads) {
    ASSERT_EQ(download.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto got = download.get();
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with("The Saltwhistler OS download was interrupted: ")) << got.error();
  }
}

TEST_F(RouterOsDownload, ChecksTheServersCertificateAndName) {
  // The certificate names 127.0.0.1, not localhost.
  const auto by_name = download("https://localhost:18472/router-os/1.4.0/image.bin", image_.size());
  ASSERT_FALSE(by_name);
  EXPECT_TRUE(by_name.error().starts_with("Could not download Saltwhistler OS: ")) << by_name.error();
  // Without the test authority among the trusted roots the server is not trusted.
  const std::string trusted = ::getenv("SSL_CERT_FILE");
  ::setenv("SSL_CERT_FILE", "/dev/null", 1);
  ::setenv("SSL_CERT_DIR", "/nonexistent", 1);
  const auto untrusted = download(base + "/router-os/1.4.0/image.bin", image_.size());
  ::setenv("SSL_CERT_FILE", trusted.c_str(), 1);
  ::unsetenv("SSL_CERT_DIR");
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(untrusted.error().starts_with("Could not download Saltwhistler OS: ")) << untrusted.error();
  EXPECT_EQ(download(base + "/router-os/1.4.0/image.bin", image_.size()).value(), image_);
}

}  // namespace
}  // namespace app::router_ssh
