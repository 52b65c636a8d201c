/*
 * Checks the lockdown's commands and script, first by the lists they refuse and then by what a run
 * leaves on a fake router. Calls go in through a test bed, either as named commands or as a raw
 * script for `sh -s`; the router's own shell then shows the rules, the staged changes and the log
 * of firewall reloads. A router keeps its state while its test holds it, so a later apply starts
 * from what the earlier ones committed. The tests that apply to a router share one fixture, whose
 * three owner's rules must come through unchanged.
 */
#include "app/router_ssh/lockdown.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testing/build_paths.hpp"
#include "testing/fake_ssh_router.hpp"
#include "testing/router_ssh_test_bed.hpp"

namespace app::router_ssh {
namespace {

using json = nlohmann::json;
using testing_support::fake_router_program;
using testing_support::FakeSshRouter;
using testing_support::FakeSshRouterOptions;
using testing_support::read_file;
using testing_support::RouterSshTestBed;

// Gives `count` different, well-formed addresses by writing the index into the last two bytes: 3
// ends in 00:03, and 300 would end in 01:2c. The format prints lower-case digits, which the
// script's check demands.
std::vector<std::string> macs(std::size_t count) {
  std::vector<std::string> list;
  for (std::size_t i = 0; i < count; ++i) list.push_back(fmt::format("02:00:00:00:{:02x}:{:02x}", i / 256, i % 256));
  return list;
}

TEST(BuildLockdownScript, RefusesTooManyAddressesFirstThenAMalformedOne) {
  const std::string too_many = "Too many approved devices (max 64)";
  const std::string malformed = "An approved-device entry is not a valid hardware address.";
  // This list is wrong in both ways, too long and with a malformed fourth entry. The answer must
  // be the one about the length, which fixes the order of the two checks.
  auto sixty_five_bad = macs(65);
  sixty_five_bad[3] = "not a mac";
  // The list is checked with the catch-all off too, although no rule is then built from it.
  for (const bool catch_all : {true, false}) {
    EXPECT_EQ(build_lockdown_script(catch_all, macs(65)).error(), too_many);
    EXPECT_EQ(build_lockdown_script(catch_all, sixty_five_bad).error(), too_many);
    // The limit itself is allowed: 64 addresses pass and 65 do not.
    EXPECT_TRUE(build_lockdown_script(catch_all, macs(64)));
    // Each entry breaks one part of the form: the case, the separator, the length or a digit. The
    // one with an apostrophe has the right 17 characters, but index 14 must be a colon; let
    // through, the quote would end the quoted value in the shell command that carries the address.
    for (const std::string bad : {"0A:1B:2C:3D:4E:5F", "0a-1b-2c-3d-4e-5f", "0a:1b:2c:3d:4e:5f ", " 0a:1b:2c:3d:4e:5f",
                                  "0a:1b:2c:3d:4e:5", "0a:1b:2c:3d:4e:5f0", "0a.1b.2c.3d.4e.5f", "0a:1b:2c:3d:4e:5g",
                                  "0a:1b:2c:3d:4e'5f", "", "0a1b:2c:3d:4e:5f:6"}) {
      // The bad entry stands behind a good one, so checking the first entry alone would not pass.
      EXPECT_EQ(build_lockdown_script(catch_all, {"0a:1b:2c:3d:4e:5f", bad}).error(), malformed) << bad;
    }
  }
}

// No router is started here. The script is built before any connection is opened, so a bad list
// gets its own message and not one about the connection.
TEST(ApplyLockdown, RefusesTheListBeforeAnythingElse) {
  RouterSshTestBed bed;
  EXPECT_EQ(bed.call("apply_lockdown",
                     json{{"host", "8.8.8.8"}, {"password", "pw"}, {"catchAll", false}, {"allowMacs", macs(65)}})
                .error(),
            "Too many approved devices (max 64)");
  EXPECT_EQ(bed.call("apply_lockdown",
                     json{{"host", "8.8.8.8"}, {"password", "pw"}, {"catchAll", true}, {"allowMacs", {"AA:BB"}}})
                .error(),
            "An approved-device entry is not a valid hardware address.");
  // Port 0 is used as given, not replaced by 22.
  EXPECT_EQ(bed.call("read_lockdown", json{{"host", "127.0.0.1"}, {"password", "pw"}, {"port", 0}}).error(),
            "Could not open an SSH connection to 127.0.0.1: Connection refused");
}

// The router's firewall rules as uci shows them.
std::string rules(FakeSshRouter& router) {
  // A named section is shown under its name and not as @rule[n], so the second pattern is needed
  // to catch kid_tablet. uci show includes staged changes, so a rule left uncommitted would appear
  // here as well.
  return router.shell("uci show firewall | grep -e '@rule' -e 'kid_tablet'");
}

// Builds the text uci shows for one lockdown rule. The options stand in the order the script sets
// them (name, src, dest, src_mac, target, proto), so a change of order in the script must be made
// here too. An empty `mac` leaves out the src_mac line, as for the deny rules.
std::string shown_rule(int index, const std::string& name, const std::string& src, const std::string& mac,
                       const std::string& target) {
  const std::string at = "firewall.@rule[" + std::to_string(index) + "]";
  std::string lines =
      at + "=rule\n" + at + ".name='" + name + "'\n" + at + ".src='" + src + "'\n" + at + ".dest='wan'\n";
  if (!mac.empty()) lines += at + ".src_mac='" + mac + "'\n";
  return lines + at + ".target='" + target + "'\n" + at + ".proto='all'\n";
}

// The owner's rules as they must look after an apply. The named kid_tablet takes position 1
// although it is not shown with a number, so the next rule is @rule[2] and the lockdown's rules
// begin at 3. Its src_mac line matches the report's filter, so it turns up in the reports although
// it is not part of the lockdown.
const std::string kept_rules =
    "firewall.@rule[0]=rule\n"
    "firewall.@rule[0].name='Allow-DHCP-Renew'\n"
    "firewall.@rule[0].src='wan'\n"
    "firewall.@rule[0].proto='udp'\n"
    "firewall.@rule[0].dest_port='68'\n"
    "firewall.@rule[0].target='ACCEPT'\n"
    "firewall.kid_tablet=rule\n"
    "firewall.kid_tablet.name='Block-kid-tablet'\n"
    "firewall.kid_tablet.src='lan'\n"
    "firewall.kid_tablet.dest='wan'\n"
    "firewall.kid_tablet.src_mac='02:00:00:00:00:01'\n"
    "firewall.kid_tablet.target='REJECT'\n"
    "firewall.@rule[2]=rule\n"
    "firewall.@rule[2].name='Allow-Ping'\n"
    "firewall.@rule[2].src='wan'\n"
    "firewall.@rule[2].proto='icmp'\n"
    "firewall.@rule[2].target='ACCEPT'\n";

FakeSshRouterOptions router_with_guest_zone() {
  FakeSshRouterOptions options;
  options.files = {{"/etc/config/firewall", read_file(testing_support::testdata_dir() + "/lockdown/firewall-guest")}};
  options.executables = {{"/etc/init.d/firewall", fake_router_program("firewall-init")}};
  return options;
}

// The whole script on the router, twice: lockdown on with a guest zone, then off. Each apply
// waits its 11 seconds on the router.
TEST(ApplyLockdown, AppendsTheRulesInOrderAndLiftsThemAgainKeepingTheOthers) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router(router_with_guest_zone());
  RouterSshTestBed bed;
  const std::string a = "0a:1b:2c:3d:4e:5f", b = "f0:e1:d2:c3:b4:a5";

  const auto started = std::chrono::steady_clock::now();
  const auto on = bed.call(
      "apply_lockdown",
      json{{"host", router.address()}, {"password", router.password()}, {"catchAll", true}, {"allowMacs", {a, b}}});
  // The sleep is real in this test, so an answer in less than 11 seconds would mean that the
  // script confirmed before the rules were in force.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(11));
  ASSERT_TRUE(on) << on.error();
  // The marker line comes first, then the report. An allow rule gives two lines, its name and its
  // src_mac, while a deny rule gives its name alone. Both rules of one address carry the same
  // index, the guest zone's with a g before it.
  EXPECT_EQ(*on, json("OVIK_LK_APPLIED\n"
                      "firewall.kid_tablet.src_mac='02:00:00:00:00:01'\n"
                      "firewall.@rule[3].name='ovik_lk_allow_0'\n"
                      "firewall.@rule[3].src_mac='0a:1b:2c:3d:4e:5f'\n"
                      "firewall.@rule[4].name='ovik_lk_allow_g0'\n"
                      "firewall.@rule[4].src_mac='0a:1b:2c:3d:4e:5f'\n"
                      "firewall.@rule[5].name='ovik_lk_allow_1'\n"
                      "firewall.@rule[5].src_mac='f0:e1:d2:c3:b4:a5'\n"
                      "firewall.@rule[6].name='ovik_lk_allow_g1'\n"
                      "firewall.@rule[6].src_mac='f0:e1:d2:c3:b4:a5'\n"
                      "firewall.@rule[7].name='ovik_lk_deny'\n"
                      "firewall.@rule[8].name='ovik_lk_deny_guest'\n"));
  // The order matters as much as the rules: the firewall acts on the first rule that matches, so a
  // deny rule ahead of an allow rule would shut out an approved device.
  EXPECT_EQ(rules(router), kept_rules + shown_rule(3, "ovik_lk_allow_0", "lan", a, "ACCEPT") +
                               shown_rule(4, "ovik_lk_allow_g0", "guest", a, "ACCEPT") +
                               shown_rule(5, "ovik_lk_allow_1", "lan", b, "ACCEPT") +
                               shown_rule(6, "ovik_lk_allow_g1", "guest", b, "ACCEPT") +
                               shown_rule(7, "ovik_lk_deny", "lan", "", "REJECT") +
                               shown_rule(8, "ovik_lk_deny_guest", "guest", "", "REJECT"));
  // Nine rules are the owner's three, two addresses in two zones, and one deny rule for each zone.
  // A single line shows a single reload, made after the commit.
  EXPECT_EQ(router.shell("cat /tmp/firewall-init.log"), "reload 9 rules\n");

  // Turning the lockdown off still sends an address, which must pass the check but gives no rule.
  // A null port counts as no port given.
  const auto off = bed.call("apply_lockdown", json{{"host", router.address()},
                                                   {"password", router.password()},
                                                   {"catchAll", false},
                                                   {"allowMacs", {a}},
                                                   {"port", nullptr}});
  ASSERT_TRUE(off) << off.error();
  // The report is not OVIK_LK_NONE even with the lockdown off, because the owner's own rule has a
  // src_mac line.
  EXPECT_EQ(*off, json("OVIK_LK_APPLIED\nfirewall.kid_tablet.src_mac='02:00:00:00:00:01'\n"));
  EXPECT_EQ(rules(router), kept_rules);
  // The log grows from one apply to the next, so the second line belongs to this one: the three
  // rules left.
  EXPECT_EQ(router.shell("cat /tmp/firewall-init.log"), "reload 9 rules\nreload 3 rules\n");

  const auto read = bed.call("read_lockdown", json{{"host", router.address()}, {"password", router.password()}});
  EXPECT_EQ(read.value(), json("firewall.kid_tablet.src_mac='02:00:00:00:00:01'\n"));
}

TEST(ApplyLockdown, AFailingUciCommandLeavesTheFirewallAsItWasAndTheStateUnknown) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  auto options = router_with_guest_zone();
  // Makes the third `uci set` fail, which is the dest of the first allow rule. By then the old
  // deletes and half a rule are staged, and `set -e` ends the script so that its exit trap reverts
  // them.
  options.files["/tmp/uci-fail-set"] = "3\n";
  FakeSshRouter router(options);
  RouterSshTestBed bed;
  const std::string before = router.shell("cat /etc/config/firewall");
  const auto answer = bed.call("apply_lockdown", json{{"host", router.address()},
                                                      {"password", router.password()},
                                                      {"catchAll", true},
                                                      {"allowMacs", {"0a:1b:2c:3d:4e:5f"}}});
  ASSERT_FALSE(answer) << answer->dump();
  EXPECT_EQ(answer.error(),
            "The router did not confirm the change — its firewall state is unknown. Reload to see what is actually "
            "applied.");
  EXPECT_EQ(router.shell("cat /etc/config/firewall"), before);
  // The log does not exist, as the script stopped before its reload. The closing echo gives the
  // test a fixed text to compare when there is nothing else to print.
  EXPECT_EQ(router.shell("cat /tmp/firewall-init.log 2>/dev/null; echo end"), "end\n");
}

// A router whose firewall reload and wait take no time, for tests that apply again and again.
FakeSshRouterOptions quick_router_with_guest_zone() {
  // The script finds sleep by its name, so this tool takes its place. Without it each successful
  // apply would cost 11 seconds, or 88 over the eight cases of the test for early stops.
  auto options = router_with_guest_zone();
  options.tools["sleep"] = "#!/bin/ash\nexit 0\n";
  return options;
}

// What uci has staged and not committed, in any configuration.
std::string staged(FakeSshRouter& router) {
  // Lists the entries in the fake uci's staging directory, so a result of "end" alone means that
  // nothing is staged.
  return router.shell("ls -A /tmp/.uci-fake 2>/dev/null; echo end");
}

// The positions of rule sections that have no name.
std::string unnamed_rules(FakeSshRouter& router) {
  // Walks the positions from 0 until uci finds no rule there, and prints those where reading the
  // name fails. "end" alone means that every rule has a name.
  return router.shell(
      "i=0; while uci -q get firewall.@rule[$i] >/dev/null; do uci -q get firewall.@rule[$i].name >/dev/null || "
      "echo unnamed $i; i=$((i+1)); done; echo end");
}

// What the script does on a router, whatever its words: sent as the app sends it, to a router
// that notes the wait after the reload instead of sleeping it, it leaves the owner's rules as they
// were and the lockdown's behind them in order, commits, reloads the firewall with what it
// committed, waits for that to take effect, and only then confirms and reports.
TEST(BuildLockdownScript, LeavesTheOwnersRulesAndTheLockdownsInOrderThenReloadsWaitsAndReports) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  const std::string a = "0a:1b:2c:3d:4e:5f", b = "f0:e1:d2:c3:b4:a5";
  const std::string with_guest = read_file(testing_support::testdata_dir() + "/lockdown/firewall-guest");
  // Must match the fixture's text to the character, tabs and blank line included, since it is cut
  // out below to make a router without a guest zone.
  const std::string guest_zone =
      "config zone\n\toption name 'guest'\n\tlist network 'guest'\n\toption input 'REJECT'\n\n";
  // Stops here if the fixture has changed: erasing at npos would throw, with a less helpful
  // message.
  ASSERT_NE(with_guest.find(guest_zone), std::string::npos);
  std::string without_guest = with_guest;
  without_guest.erase(without_guest.find(guest_zone), guest_zone.size());

  struct Rule {
    std::string name, zone, mac, target;
  };
  const Rule deny{"ovik_lk_deny", "lan", "", "REJECT"}, deny_guest{"ovik_lk_deny_guest", "guest", "", "REJECT"};
  struct Case {
    const char* what;
    // A reference to one of the two texts above, which must therefore outlive the cases.
    const std::string& firewall;
    bool catch_all;
    std::vector<std::string> allow;
    std::vector<Rule> lockdown;  // behind the owner's three rules
  };
  const Case cases[] = {
      {"off: the earlier lockdown goes, the owner's rules stay", with_guest, false, {}, {}},
      {"off, with addresses: they are not used", with_guest, false, {a, b, "02:00:00:00:00:01"}, {}},
      {"on, no address: the LAN's deny rule, then the guest zone's", with_guest, true, {}, {deny, deny_guest}},
      {"on: each address in each zone, in the list's order, a repeated one again, before the deny rules",
       with_guest,
       true,
       {a, b, a},
       {{"ovik_lk_allow_0", "lan", a, "ACCEPT"},
        {"ovik_lk_allow_g0", "guest", a, "ACCEPT"},
        {"ovik_lk_allow_1", "lan", b, "ACCEPT"},
        {"ovik_lk_allow_g1", "guest", b, "ACCEPT"},
        {"ovik_lk_allow_2", "lan", a, "ACCEPT"},
        {"ovik_lk_allow_g2", "guest", a, "ACCEPT"},
        deny,
        deny_guest}},
      {"on, no guest zone: the LAN's rules only",
       without_guest,
       true,
       {b},
       {{"ovik_lk_allow_0", "lan", b, "ACCEPT"}, deny}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto options = router_with_guest_zone();
    options.files["/etc/config/firewall"] = c.firewall;
    // Writes to the same log as the reload, so one file shows which came first, and prints a line
    // as well, so the output shows that the wait came before the confirmation.
    options.tools["sleep"] = "#!/bin/ash\necho \"sleep $*\" >> /tmp/firewall-init.log\necho \"(waited $*)\"\n";
    FakeSshRouter router(options);
    RouterSshTestBed bed;
    // Sends the script directly and not through apply_lockdown, to compare the raw output, the
    // line from the sleep tool included.
    const auto output = bed.run_command(router.address(), router.password(), "sh -s",
                                        build_lockdown_script(c.catch_all, c.allow).value());
    ASSERT_TRUE(output) << output.error();

    std::string expected = kept_rules;
    // Begins behind the owner's three rules and goes up by one for each lockdown rule, so after
    // the loop it is also the total the reload must have seen: 3 + 8 = 11 for the three-address
    // case, 5 without a guest zone.
    int position = 3;
    for (const auto& rule : c.lockdown) expected += shown_rule(position++, rule.name, rule.zone, rule.mac, rule.target);
    EXPECT_EQ(rules(router), expected);
    EXPECT_EQ(staged(router), "end\n");
    // The reload saw every rule committed; the wait came after it, the confirmation after the wait.
    EXPECT_EQ(router.shell("cat /tmp/firewall-init.log"), fmt::format("reload {} rules\nsleep 11\n", position));
    EXPECT_EQ(*output,
              "(waited 11)\nOVIK_LK_APPLIED\n" + router.shell("uci show firewall | grep -E 'ovik_lk|src_mac'"));
  }
}

// An apply that stops early, by a failing uci command or a connection cut while the script was
// on its way, changes nothing: nothing stays staged for a later commit to carry, the read shows
// what is committed, and the next apply leaves no rule without a name.
TEST(ApplyLockdown, AnApplyThatStopsEarlyLeavesNothingStagedForTheNextCommit) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router(quick_router_with_guest_zone());
  RouterSshTestBed bed;
  const std::vector<std::string> allow = {"0a:1b:2c:3d:4e:5f"};
  // The same script that apply_lockdown builds from the arguments below, so the lines counted here
  // are those the command would send.
  const std::string script = build_lockdown_script(true, allow).value();
  std::vector<std::string> lines;
  // Splits the script into lines that keep their newline, so that joining the first few gives an
  // exact beginning of it. The script must end with a newline: without one, `end` would be npos,
  // `end + 1` would be 0 and the loop would start over.
  for (std::size_t at = 0; at < script.size();) {
    const std::size_t end = script.find('\n', at);
    lines.push_back(script.substr(at, end + 1 - at));
    at = end + 1;
  }
  // Gives the 1-based number of the first line equal to `text`, which is also how many lines to
  // send for a cut right after it. Subtracting 1 cuts just before it.
  const auto line_of = [&](std::string_view text) {
    const auto it = std::ranges::find(lines, std::string(text) + "\n");
    EXPECT_NE(it, lines.end()) << text;
    return static_cast<std::size_t>(it - lines.begin()) + 1;
  };
  const json args{
      {"host", router.address()}, {"password", router.password()}, {"catchAll", true}, {"allowMacs", allow}};
  const json read_args{{"host", router.address()}, {"password", router.password()}};

  struct Case {
    const char* what;
    int fail_at_set;        // the sets come six to an allow rule and five to a deny rule, LAN then guest
    std::size_t cut_after;  // lines of the script that reach the router, when cut
  };
  // With one address and a guest zone there are 6 + 6 + 5 + 5 = 22 sets. Number 7 is the name of
  // the guest allow rule, whose section is then still empty; number 9 is its dest, after name and
  // src; number 22 is the last option of the guest deny rule. A zero in `fail_at_set` selects the
  // cut instead.
  const Case cases[] = {
      {"the first set of the first rule fails, after the old rules' deletes", 1, 0},
      {"the first set of a later rule fails, after its section was added", 7, 0},
      {"a middle set fails, the rule holding its name and zone", 9, 0},
      {"the last set of the script fails", 22, 0},
      {"cut after the first line", 0, 1},
      {"cut after the old rules' deletes", 0, line_of("for j in $DEL; do uci delete firewall.@rule[$j]; done")},
      {"cut right after a rule section was added", 0, line_of("uci set firewall.$n.name='ovik_lk_allow_g0'") - 1},
      {"cut before the last line only", 0, lines.size() - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // What is in force before: the fixture at first, then what the previous case's last apply left.
    const std::string committed_read = router.shell("uci show firewall | grep -E 'ovik_lk|src_mac'");
    if (c.fail_at_set > 0) {
      // The count of sets is kept in a file on the router, so it is removed to make this apply
      // count from 1 again.
      router.shell("rm -f /tmp/uci-set-count; echo " + std::to_string(c.fail_at_set) + " > /tmp/uci-fail-set");
      const auto answer = bed.call("apply_lockdown", args);
      ASSERT_FALSE(answer) << answer->dump();
      EXPECT_TRUE(answer.error().starts_with("The router did not confirm the change")) << answer.error();
      // Lifted before the next apply below, which has to succeed.
      router.shell("rm -f /tmp/uci-fail-set");
    } else {
      // Only the beginning of the script is sent. The command itself still returns a result, so
      // what counts is the state it leaves on the router, checked below.
      std::string sent;
      for (std::size_t i = 0; i < c.cut_after; ++i) sent += lines[i];
      ASSERT_TRUE(bed.run_command(router.address(), router.password(), "sh -s", sent));
    }
    EXPECT_EQ(staged(router), "end\n");
    // Equal to the text taken before the stop, so neither the deletes nor any new rule was
    // committed.
    EXPECT_EQ(bed.call("read_lockdown", read_args).value(), json(committed_read));

    // A full apply commits whatever is staged, so a section left over from the stop would now show
    // up as a rule without a name. It also leaves a complete lockdown in force, which the next
    // case starts from.
    const auto next = bed.call("apply_lockdown", args);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(unnamed_rules(router), "end\n");
    EXPECT_EQ(staged(router), "end\n");
  }
}

// What a cut run of an older app could leave committed: an empty rule section, a rule with only a
// lockdown name and its zone, and a rule with nothing but a zone, which the firewall would read as
// a rejection of that zone's traffic to the router. They go; every rule that says what it does
// stays, named or not.
TEST(ApplyLockdown, RemovesHalfBuiltRulesAndKeepsEveryRuleThatSaysWhatItDoes) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  auto options = quick_router_with_guest_zone();
  // Each entry is the body of one more rule, added behind the fixture's own. The script judges an
  // unnamed rule by the names of its options, not their values: src alone or dest alone goes,
  // while src with dest, or src with proto, stays.
  for (const char* rule : {
           "",                                                                           // empty: goes
           "\toption name 'ovik_lk_allow_3'\n\toption src 'lan'\n",                      // the lockdown's: goes
           "\toption src 'wan'\n\toption dest_port '2222'\n\toption target 'ACCEPT'\n",  // stays
           "\toption src 'lan'\n",                                                       // a zone alone: goes
           "\toption dest 'wan'\n",                                                      // goes
           "\toption src 'lan'\n\toption dest 'wan'\n",                                  // two zones: stays
           "\toption src 'lan'\n\toption proto 'tcp'\n",                                 // stays
           "\toption target 'REJECT'\n",                                                 // stays
       }) {
    options.files["/etc/config/firewall"] += std::string("\nconfig rule\n") + rule;
  }
  // Four of the eight added rules remain, in their old order, and move up to positions 3 to 6. The
  // deletes must run from the highest position down for this to hold, since each one renumbers the
  // rules behind it.
  const std::string expected = kept_rules +
                               "firewall.@rule[3]=rule\n"
                               "firewall.@rule[3].src='wan'\n"
                               "firewall.@rule[3].dest_port='2222'\n"
                               "firewall.@rule[3].target='ACCEPT'\n"
                               "firewall.@rule[4]=rule\n"
                               "firewall.@rule[4].src='lan'\n"
                               "firewall.@rule[4].dest='wan'\n"
                               "firewall.@rule[5]=rule\n"
                               "firewall.@rule[5].src='lan'\n"
                               "firewall.@rule[5].proto='tcp'\n"
                               "firewall.@rule[6]=rule\n"
                               "firewall.@rule[6].target='REJECT'\n";
  FakeSshRouter router(options);
  RouterSshTestBed bed;
  // The clean-up runs whether the catch-all is on or off; off adds nothing, so what remains is the
  // clean-up's work alone. The empty list is spelled json::array() because empty braces would make
  // a null.
  const auto off = bed.call("apply_lockdown", json{{"host", router.address()},
                                                   {"password", router.password()},
                                                   {"catchAll", false},
                                                   {"allowMacs", json::array()}});
  ASSERT_TRUE(off) << off.error();
  EXPECT_EQ(rules(router), expected);
}

TEST(ReadLockdown, ReportsTheCommittedConfigurationNotWhatIsOnlyStaged) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  FakeSshRouter router(router_with_guest_zone());
  RouterSshTestBed bed;
  const std::string committed = router.shell("uci show firewall | grep -E 'ovik_lk|src_mac'");
  // Stages two changes that the report's filter would both match, a new address on the owner's
  // rule and a rule with a lockdown name, and commits neither.
  router.shell(
      "uci set firewall.kid_tablet.src_mac='02:00:00:00:00:09'; n=$(uci add firewall rule); "
      "uci set firewall.$n.name='ovik_lk_staged'");
  // Confirms that a plain uci show does include the staged changes. Otherwise the check below
  // would pass without proving anything.
  ASSERT_NE(router.shell("uci show firewall | grep -E 'ovik_lk|src_mac'"), committed);
  EXPECT_EQ(bed.call("read_lockdown", json{{"host", router.address()}, {"password", router.password()}}).value(),
            json(committed));
  // The read changed nothing of what was staged, and left no copy behind.
  EXPECT_NE(staged(router), "end\n");
  EXPECT_EQ(router.shell("ls /tmp | grep -v -e '^uci' -e '^firewall'; echo end"), "end\n");
}

TEST(ReadLockdown, ARouterWithoutLockdownOrHardwareAddressRulesAnswersNone) {
  SKIP_UNLESS_FAKE_ROUTERS_RUN();
  // No init script is put in place, because a read does not reload the firewall.
  FakeSshRouterOptions options;
  // The only rule has neither a lockdown name nor a src_mac, so grep matches nothing and fails,
  // and that failure makes the command print OVIK_LK_NONE.
  options.files = {{"/etc/config/firewall", "config rule\n\toption name 'Allow-Ping'\n\toption proto 'icmp'\n"}};
  FakeSshRouter router(options);
  RouterSshTestBed bed;
  EXPECT_EQ(bed.call("read_lockdown", json{{"host", router.address()}, {"password", router.password()}}).value(),
            json("OVIK_LK_NONE\n"));
}

}  // namespace
}  // namespace app::router_ssh
