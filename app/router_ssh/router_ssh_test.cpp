/*
 * Pins fixed texts and values around SSH to a router: which hosts pass as a LAN address and how
 * others are refused, the algorithm lists and time limits, the names for refused channels, and the
 * base64 text of keys. Messages are compared in full, so one changed word or space fails. The
 * tests share no state.
 */
#include "app/router_ssh/router_ssh.hpp"

#include <gtest/gtest.h>

#include "app/router_ssh/ssh_channel_refusal.hpp"
#include "app/router_ssh/ssh_key_text.hpp"
#include "app/router_ssh/ssh_run.hpp"

namespace app::router_ssh {
namespace {

TEST(CheckRouterLanAddress, AcceptsTheBoatsLanOnly) {
  for (const char* host :
       {"192.168.8.1", "10.0.0.1", "127.0.0.1", "169.254.1.1", "172.16.0.1", "172.31.255.255", "100.64.0.1"}) {
    auto checked = check_router_lan_address(host, 2222);
    // ASSERT ends the test on failure, so the lines below do not read a missing value.
    ASSERT_TRUE(checked) << host << ": " << checked.error();
    EXPECT_EQ(checked->address_text(), host);
    EXPECT_EQ(checked->port, 2222);
  }
  for (const char* host : {"172.15.0.1", "172.32.0.1", "169.253.1.1", "100.128.0.1", "8.8.8.8", "0.0.0.0"}) {
    auto checked = check_router_lan_address(host, 22);
    ASSERT_FALSE(checked) << host;
    EXPECT_EQ(checked.error(), std::string(host) + " is not a LAN address — refusing to connect");
  }
}

TEST(CheckRouterLanAddress, RefusesWhatIsNotAnAddressQuotingItAsSent) {
  // Near misses that a lenient parser could let through: outer spaces, leading zeros, a port,
  // brackets, a missing part, 256, an exponent. For the empty host the message begins with the
  // space before "is".
  for (const char* host : {"router.lan", " 192.168.8.1", "192.168.008.1", "192.168.8.1:22", "", "192.168.8",
                           "192.168.8.1.", "192.168.8.256", "[192.168.8.1]", "192.168.8.1 ", "1e1.1.1.1"}) {
    auto checked = check_router_lan_address(host, 22);
    ASSERT_FALSE(checked) << host;
    EXPECT_EQ(checked.error(), std::string(host) + " is not an IP address — enter the router's LAN address");
  }
}

TEST(CheckRouterLanAddress, RefusesIpv6IncludingTheMappedForm) {
  for (const char* host : {"fe80::1", "::ffff:192.168.8.1", "::1"}) {
    auto checked = check_router_lan_address(host, 22);
    ASSERT_FALSE(checked) << host;
    EXPECT_EQ(checked.error(), "IPv6 routers are not supported for agent install");
  }
}

TEST(RouterSshClientConfig, OffersTheAlgorithmsInOrderAndKeepsNoKeepalive) {
  const auto config = router_ssh_client_config(std::chrono::seconds(30));
  // Order matters as well as membership: SSH generally settles on the client's first entry that
  // the server also offers, so moving a name can change what is negotiated.
  EXPECT_EQ(config.key_exchange,
            "curve25519-sha256,curve25519-sha256@libssh.org,diffie-hellman-group-exchange-sha256,"
            "diffie-hellman-group18-sha512,diffie-hellman-group16-sha512,diffie-hellman-group14-sha256");
  EXPECT_EQ(config.host_key_algorithms,
            "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,rsa-sha2-512,rsa-sha2-256,"
            "ssh-rsa");
  EXPECT_EQ(config.ciphers, "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr");
  EXPECT_EQ(config.macs, "hmac-sha2-512-etm@openssh.com,hmac-sha2-256-etm@openssh.com,hmac-sha2-512,hmac-sha2-256");
  EXPECT_EQ(config.compression, "none,zlib,zlib@openssh.com");
  EXPECT_EQ(config.rekey_bytes, 1073741824u);
  EXPECT_EQ(config.rekey_time, std::chrono::seconds(3600));
  EXPECT_EQ(config.channel_buffer, 100u);
  EXPECT_EQ(config.inactivity_timeout, std::chrono::seconds(30));
}

TEST(RouterSshLimits, AreFifteenSecondsToConnectAndThirtyOrFortyFiveOfSilence) {
  const RouterSshLimits limits;
  EXPECT_EQ(limits.connect_time_limit, std::chrono::seconds(15));
  EXPECT_EQ(limits.inactivity_timeout, std::chrono::seconds(30));
  EXPECT_EQ(limits.lockdown_inactivity_timeout, std::chrono::seconds(45));
  EXPECT_EQ(default_router_ssh_port, 22);
}

TEST(ChannelOpenFailureReason, NamesTheFourCodesAndQuotesOthers) {
  EXPECT_EQ(channel_open_failure_reason(1, "x"), "AdministrativelyProhibited");
  EXPECT_EQ(channel_open_failure_reason(2, "x"), "ConnectFailed");
  EXPECT_EQ(channel_open_failure_reason(3, "x"), "UnknownChannelType");
  EXPECT_EQ(channel_open_failure_reason(4, "x"), "ResourceShortage");
  // A code without a name keeps its number and text, with inner quotes escaped; for 1 to 4 the
  // text is dropped.
  EXPECT_EQ(channel_open_failure_reason(5, "no \"room\""), R"(Other { code: 5, reason: "no \"room\"" })");
}

TEST(ChannelRefusalReason, ReadsTheCodeInLibsshsTextOrKeepsTheText) {
  // A code counts only as digits right after "error (" with a closing parenthesis right behind
  // them. "(4 Resource" and "(x)" fail that, so the text comes back whole.
  const struct {
    std::string error, reason;
  } cases[] = {
      {"Channel opening failure: channel 0 error (4) Resource shortage", "ResourceShortage"},
      {"Channel opening failure: channel 3 error (1) open failed", "AdministrativelyProhibited"},
      {"Channel opening failure: channel 0 error (7) no more", R"(Other { code: 7, reason: "no more" })"},
      {"Channel opening failure: channel 0 error (7)", R"(Other { code: 7, reason: "" })"},
      {"Channel opening failure: channel 0 error (4 Resource shortage",
       "Channel opening failure: channel 0 error (4 Resource shortage"},
      {"Channel opening failure: channel 0 error (x) what", "Channel opening failure: channel 0 error (x) what"},
      {"Socket error: disconnected", "Socket error: disconnected"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(channel_refusal_reason(c.error), c.reason) << c.error;
}

TEST(SshKeyText, Base64IsStrictAndTheFingerprintIsOpenSshs) {
  EXPECT_EQ(encode_base64("ssh"), "c3No");
  EXPECT_EQ(decode_base64("c3No").value(), "ssh");
  EXPECT_EQ(decode_base64("c3M=").value(), "ss");
  // This and the next have lengths 3 and 5: padding may be neither left out nor added.
  EXPECT_FALSE(decode_base64("c3M"));
  EXPECT_FALSE(decode_base64("c3N=="));
  EXPECT_FALSE(decode_base64("c3!o"));
  EXPECT_FALSE(decode_base64(""));
  // echo -n '' | sha256sum, base64 without padding, as ssh-keygen -l prints.
  EXPECT_EQ(host_key_fingerprint(""), "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");
}

}  // namespace
}  // namespace app::router_ssh
