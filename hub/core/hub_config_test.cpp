/*
 * Tests the hub.json store through its public functions, against real files in temporary folders,
 * and then the hub program itself started on a given hub.json. A file case works in a StateDir,
 * fills it by hand or through save_hub_config, and compares what the next read yields with the
 * record or damage text it expects. The cases about reused reads also swap the store's clock, a
 * process-wide setting that FileClock puts back at the end of its scope, so that the same edits
 * meet a file that looks fresh and one that looks old. The process cases wait for lines on the
 * child's stderr and stop it with SIGINT before they judge its output.
 */
#include "hub/core/hub_config.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hub/core/hub_log.hpp"
#include "testing/process.hpp"
#include "testing/synced_files.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Byte for byte what a default-built record is saved as, with the members in the order of the
// record's fields. A new member, a changed default or another order has to be made here too, or
// the comparisons with saved text fail.
constexpr std::string_view default_text = R"({
  "hub_id": "",
  "vid": "",
  "name": "",
  "enabled": false,
  "heartbeat_secs": 0,
  "nonce_ping_secs": 0,
  "token": "",
  "http_port": 8722,
  "member_keys": [],
  "member_keys_sig": "",
  "linktap": {
    "host": "",
    "gwId": "",
    "devIds": []
  },
  "shelly_secret": "",
  "web_ui_disabled": false,
  "debug_log_batches": false,
  "gps": {
    "kind": "",
    "host": "",
    "port": 0,
    "username": "",
    "password": "",
    "devId": "",
    "enabled": false,
    "protocol": ""
  },
  "routers": [],
  "sensor_jobs": []
})";

// Every top-level member differs from its default, so one that is lost in writing or reading shows
// up when the record is compared with what was read back.
HubConfig full_config() {
  HubConfig c;
  c.hub_id = "hub_0123456789ab4def8123abcd";
  c.vid = "v1";
  // Two-byte UTF-8, quotes and a line feed: JSON has to escape the last two, and all must come
  // back as they were.
  c.name = "S\xC3\xB8ren's \"boat\"\n";
  c.enabled = true;
  // The largest value of 32 unsigned bits, 2^32 - 1; the port below is likewise the largest of 16
  // bits.
  c.heartbeat_secs = 4294967295;
  c.nonce_ping_secs = 30;
  c.token = "tok";
  c.http_port = 65535;
  c.member_keys = {{"k1", "u1", "owner"}, {"k2", "u2", "monitor"}};
  c.member_keys_sig = "sig";
  c.linktap = {"10.0.0.2", "gw", {"d1", "d2"}};
  c.shelly_secret = "s";
  c.web_ui_disabled = true;
  c.debug_log_batches = true;
  c.gps = {"nmea", "10.0.0.3", 10110, "", "", "dev", true, "udp"};
  RouterConfig r;
  r.id = "r1";
  r.vendor = "starlink";
  r.enabled = false;
  r.pollSecs = 30;
  // The default-built router checks that an entry without content keeps its place in the list.
  c.routers = {r, RouterConfig{}};
  c.sensor_jobs = {{"s1", {"10.0.0.4"}, {{"flood.alarm", {"http://__HUB__/a", "b"}}}, "pw", true, -5}};
  return c;
}

// The base folder of one hub. put() writes hub.json past the store, as a hand edit would. Nothing
// is created up front, so a fresh StateDir reads as absent until put() or a save makes the product
// folder.
struct StateDir {
  TempDir dir;
  std::filesystem::path file() const { return hub_config_path(dir.path()); }
  void put(std::string_view content) const {
    std::filesystem::create_directories(file().parent_path());
    write_file(file(), content);
  }
};

TEST(HubConfigStore, DefaultRecordTextIsExact) {
  EXPECT_EQ(hub_config_text(HubConfig{}), default_text);
}

TEST(HubConfigStore, SaveCreatesPrivateFileAndReadsBack) {
  StateDir s;
  EXPECT_TRUE(std::holds_alternative<ConfigAbsent>(read_hub_config_file(s.dir.path())));
  EXPECT_EQ(load_hub_config(s.dir.path()), HubConfig{});

  ASSERT_TRUE(save_hub_config(s.dir.path(), HubConfig{}));
  EXPECT_EQ(read_file(s.file()), default_text);
  struct stat st {};
  ASSERT_EQ(::stat(s.file().c_str(), &st), 0);
  // The mask 07777 also keeps the set-id and sticky bits, so the mode must be 0600 with nothing
  // added.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(s.file().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(s.file().parent_path() / "hub.json.tmp"));

  const HubConfig full = full_config();
  // This save meets an existing file, where the first one met none.
  ASSERT_TRUE(save_hub_config(s.dir.path(), full));
  auto read = read_hub_config_file(s.dir.path());
  ASSERT_TRUE(std::holds_alternative<HubConfig>(read)) << config_damage(read)->text;
  EXPECT_EQ(std::get<HubConfig>(read), full);
  EXPECT_EQ(load_hub_config(s.dir.path()), full);
  EXPECT_EQ(read_file(s.file()).back(), '}');
}

TEST(HubConfigStore, BadBytesAreReplacedNeverThrown) {
  StateDir s;
  HubConfig c;
  // The literal is split because a hex escape takes in all hex digits that follow it: in one
  // piece, \xFFb would be a single escape.
  c.name =
      "a\xFF"
      "b\x01";
  ASSERT_TRUE(save_hub_config(s.dir.path(), c));
  // The byte FF cannot occur in UTF-8 and is written as U+FFFD, the bytes EF BF BD. The control
  // byte 01 is valid text and only gets escaped. The replacement is final: the load below returns
  // U+FFFD and not the old byte.
  EXPECT_NE(read_file(s.file()).find("\"name\": \"a\xEF\xBF\xBD"
                                     "b\\u0001\""),
            std::string::npos)
      << read_file(s.file());
  EXPECT_EQ(load_hub_config(s.dir.path()).name,
            "a\xEF\xBF\xBD"
            "b\x01");
}

TEST(HubConfigStore, SaveNarrowsAnExistingProductFolder) {
  StateDir s;
  // Making the logs folder creates the product folder before the store has touched it, so the save
  // finds a folder it did not make, with the wider mode set next.
  std::filesystem::create_directories(s.file().parent_path() / "logs");
  ::chmod(s.file().parent_path().c_str(), 0755);
  ASSERT_TRUE(save_hub_config(s.dir.path(), HubConfig{}));
  struct stat st {};
  ASSERT_EQ(::stat(s.file().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(HubConfigStore, StaleTemporaryFileIsReplacedNotWrittenThrough) {
  StateDir s;
  s.put("{}");
  const auto elsewhere = s.dir / "elsewhere";
  write_file(elsewhere, "keep");
  // A leftover link at the temporary name. Opening it for writing as it stands would put the
  // configuration into `elsewhere`, so the save has to create a new file at that name.
  std::filesystem::create_symlink(elsewhere, s.file().parent_path() / "hub.json.tmp");
  ASSERT_TRUE(save_hub_config(s.dir.path(), HubConfig{}));
  EXPECT_EQ(read_file(elsewhere), "keep");
  EXPECT_EQ(read_file(s.file()), default_text);
}

// An expected record is compared whole, so the members that a content leaves out must hold their
// defaults. Unknown members are skipped, and names are case-sensitive: "Token" counts as unknown
// beside "token".
TEST(HubConfigStore, WhatAFileReadsAs) {
  HubConfig port_only;
  port_only.http_port = 9000;
  HubConfig one_port;
  one_port.http_port = 1;
  HubConfig named;
  named.name = "n";
  named.token = "t";
  HubConfig with_gps;
  with_gps.gps.host = "h";
  // The contents name only a host, yet `enabled` is expected to be true: a gps object without that
  // member counts as enabled. The disabled default applies when the gps object is left out
  // altogether.
  with_gps.gps.enabled = true;
  // The file may also hold an array, whose values fill the members in the order of their
  // declaration; a short one leaves the rest at their defaults. So 9000 as the eighth value lands
  // in http_port, and an eighteenth value, after the seventeen members, is reported as trailing
  // characters.
  struct Case {
    std::string_view content;
    std::optional<HubConfig> config;  // none: damaged
    // As only the start is compared, a case gives line and column just where the place matters. In
    // "{} {}" the second object begins at column 4.
    std::string_view fault = "";      // the start of the JSON reader's text in the damage
  } cases[] = {
      {"{}", HubConfig{}},
      {"\xEF\xBB\xBF{}", HubConfig{}},
      {R"({"http_port":9000})", port_only},
      {"{\n  \"token\": \"t\",\n  \"name\": \"n\"\n}", named},
      {R"({"token":"t","name":"n","whatever":{"a":[1,null,{"b":"c"}]},"Token":5})", named},
      {R"({"gps":{"host":"h"}})", with_gps},
      {R"(["","","",false,0,0,"",9000])", port_only},
      {R"(["","","",false,0,0,"",8722,[],"",{},"",false,false,{"host":"h"},[],[]])", with_gps},
      {R"(["","","",false,0,0,"",8722,[],"",{},"",false,false,{},[],[],1])", {}, "trailing characters"},
      {R"({"http_port":"8722"})", {}, "invalid type: string, expected u16 in member `http_port` of struct HubConfig"},
      {R"({"http_port":70000})", {}, "invalid value: integer `70000`, expected u16 in member `http_port`"},
      {R"({"http_port":0})",
       {},
       "invalid value: integer `0`, expected a port from 1 to 65535 in member `http_port` of struct HubConfig"},
      {R"(["","","",false,0,0,"",0])", {}, "invalid value: integer `0`, expected a port from 1 to 65535"},
      {R"({"http_port":1})", one_port},
      {R"({"enabled":null})", {}, "invalid type: null, expected a boolean in member `enabled`"},
      {R"({"enabled":1})", {}, "invalid type: number, expected a boolean in member `enabled`"},
      {R"({"token":"a","token":"b"})", {}, "duplicate member `token` in struct HubConfig at line 1 column 14"},
      {R"({"routers":[{"port":-1}]})", {}, "invalid value: integer `-1`, expected u16 in member `port` of struct"},
      {R"({"member_keys":[{"key":"k","uid":"u"}]})", {}, "missing member `role` in struct MemberKey"},
      {R"("hub")", {}, "invalid type: string, expected struct HubConfig at line 1 column 1"},
      {"7", {}, "invalid type: number, expected struct HubConfig"},
      {"", {}, "unexpected end of input at line 1 column 1"},
      {"\xEF\xBB\xBF", {}, "unexpected end of input"},
      {"{} {}", {}, "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) {
    StateDir s;
    s.put(c.content);
    const auto read = read_hub_config_file(s.dir.path());
    if (c.config) {
      ASSERT_TRUE(std::holds_alternative<HubConfig>(read)) << c.content << ": " << config_damage(read)->text;
      EXPECT_EQ(std::get<HubConfig>(read), *c.config) << c.content;
    } else {
      const auto* damage = config_damage(read);
      ASSERT_NE(damage, nullptr) << c.content;
      // The path and this phrase mark a file that was read but could not be parsed; one that could
      // not be read at all gets other words, as the next test shows.
      const std::string prefix = s.file().string() + " is not valid JSON: ";
      EXPECT_TRUE(damage->text.starts_with(prefix + std::string(c.fault))) << damage->text;
    }
  }
}

TEST(HubConfigStore, UnreadableFilesAreDamaged) {
  StateDir s;
  // Valid JSON syntax around a byte that is not UTF-8: the text is turned down before parsing, so
  // the message gives no line or column.
  s.put("{\"name\":\"\xFF\"}");
  auto read = read_hub_config_file(s.dir.path());
  const auto* damage = config_damage(read);
  ASSERT_NE(damage, nullptr);
  EXPECT_EQ(damage->text, "could not read " + s.file().string() + ": the file is not valid UTF-8");

  StateDir folder;
  // A folder stands where the file belongs. Something is there, so the read must report damage and
  // not absence, with the system's own error text at the end.
  std::filesystem::create_directories(folder.file());
  read = read_hub_config_file(folder.dir.path());
  // The pointer leads into `read`, so it must be taken again after the assignment has replaced the
  // value there.
  damage = config_damage(read);
  ASSERT_NE(damage, nullptr);
  EXPECT_EQ(damage->text, "could not read " + folder.file().string() + ": Is a directory");
}

TEST(HubConfigStore, BomIsDroppedAtTheNextSave) {
  StateDir s;
  s.put("\xEF\xBB\xBF{\"token\":\"t\"}");
  HubConfig c = load_hub_config(s.dir.path());
  EXPECT_EQ(c.token, "t");
  ASSERT_TRUE(save_hub_config(s.dir.path(), c));
  // A save writes the record's text afresh and keeps none of the old bytes, so the file now starts
  // with the brace.
  EXPECT_EQ(read_file(s.file()).substr(0, 1), "{");
}

// Returns the log's messages without the first 20 characters of each line, the part before the
// message; a missing log gives an empty list. A line shorter than that would make substr throw.
std::vector<std::string> log_texts(const std::filesystem::path& log) {
  std::vector<std::string> texts;
  std::istringstream lines(std::filesystem::exists(log) ? read_file(log) : "");
  for (std::string l; std::getline(lines, l);) texts.push_back(l.substr(20));
  return texts;
}

TEST(HubConfigStore, DamageIsLoggedOncePerReasonAndNeverOverwritten) {
  StateDir s;
  ::unsetenv("SW_HUB_LOG_DIR");
  init_log_file(s.dir.path());
  const auto log = s.file().parent_path() / "logs/hub.log";
  const std::string defaults_line =
      "config: running on DEFAULTS (unregistered, disarmed) and REFUSING to overwrite the file - fix or delete it";

  s.put(R"({"token":"a","token":"b"})");
  // Column 14 is the opening quote of the second "token": the brace is column 1, the first name
  // takes 2 to 8, the colon 9, the value 10 to 12 and the comma 13.
  const std::string damage =
      s.file().string() + " is not valid JSON: duplicate member `token` in struct HubConfig at line 1 column 14";
  // Three loads leave one pair of lines, the reason and the notice about the defaults, while each
  // of them still returns the defaults.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(load_hub_config(s.dir.path()), HubConfig{});
  EXPECT_EQ(log_texts(log), (std::vector<std::string>{"config: DAMAGED - " + damage, defaults_line}));

  // Each refused save says so again; the file stays byte for byte and no temporary file appears.
  for (int i = 0; i < 2; ++i) {
    auto saved = save_hub_config(s.dir.path(), full_config());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "refusing to overwrite a configuration that could not be read (" + damage +
                                 ") - fix or remove the file first");
  }
  EXPECT_EQ(read_file(s.file()), R"({"token":"a","token":"b"})");
  EXPECT_FALSE(std::filesystem::exists(s.file().parent_path() / "hub.json.tmp"));
  auto texts = log_texts(log);
  // Two lines from the loads and one for each of the two refused saves.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[2], "config: refused a write over a damaged file - " + damage);
  EXPECT_EQ(texts[3], texts[2]);

  // Another reason is logged; repairing and then breaking it the same way again logs nothing.
  s.put(R"({"enabled":null})");
  load_hub_config(s.dir.path());
  // The four lines so far and a new pair for the new reason.
  EXPECT_EQ(log_texts(log).size(), 6u);
  s.put("{}");
  // This load lets the store see the repaired file; without it the count below would not show that
  // a good read leaves the reported reasons as they are.
  load_hub_config(s.dir.path());
  s.put(R"({"enabled":null})");
  load_hub_config(s.dir.path());
  EXPECT_EQ(log_texts(log).size(), 6u);
}

// --- reads are reused only while the file is unchanged ---

// Rewrites the file's bytes where they are: same inode, no truncation first.
void rewrite_in_place(const std::filesystem::path& file, std::string_view content) {
  const int fd = ::open(file.c_str(), O_WRONLY);
  // A failed ASSERT_ leaves only this helper, which has to return void for it. The calling test is
  // marked as failed but runs on.
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
  // Cuts off what remains of a longer old text. For a text of the same size the length stays as it
  // was.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(content.size())), 0);
  ::close(fd);
}

// Reads the change time and not the modification time, because utimensat can set the latter to a
// chosen value but not the former. The seconds are widened before the multiplication: 5 s and 20
// ns give 5'000'000'020.
std::int64_t changed_ns(const std::filesystem::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  return std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
}

// Waits until the file system's clock has moved past the file's last change, so that a change
// made now gets a later change time (a tick is a few milliseconds).
void wait_for_file_clock_tick(const std::filesystem::path& file) {
  // The probe lies in the file's own folder, so both get their times from the same file system.
  // utimensat with null times stamps it with the present until its change time is greater than the
  // file's. Equal is not enough, as an edit in that same tick would leave the file's change time
  // as it is.
  const auto probe = file.parent_path() / "tick.probe";
  write_file(probe, "");
  while (changed_ns(probe) <= changed_ns(file)) ASSERT_EQ(::utimensat(AT_FDCWD, probe.c_str(), nullptr, 0), 0);
  std::filesystem::remove(probe);
}

// The store's clock an hour ahead: every file counts as changed long ago, so reads are reused on
// the file's identity alone.
std::int64_t an_hour_ahead() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return (std::int64_t{now.tv_sec} + 3600) * 1'000'000'000 + now.tv_nsec;
}

// Sets the store's clock for one scope, also when an ASSERT_ returns early from the test. The
// destructor goes back to the system's clock and not to the one set before, so two of these must
// not be nested.
struct FileClock {
  explicit FileClock(ConfigFileClock clock) { set_config_file_clock(clock); }
  ~FileClock() { set_config_file_clock(nullptr); }
};

// Brings the three outcomes of a read into one string, so that a table can expect any of them. The
// result is a copy and may outlive a read passed as a temporary.
std::string token_of(const ConfigFileRead& read) {
  if (const auto* config = std::get_if<HubConfig>(&read)) return config->token;
  if (std::holds_alternative<ConfigAbsent>(read)) return "(absent)";
  return "(damaged)";
}

// The edits leave different traces. A rename brings another inode; a rewrite in place keeps inode
// and size; and once the modification time is put back as well, only the change time tells the two
// states apart.
TEST(HubConfigStore, HandEditsAreSeenByTheNextRead) {
  struct Case {
    std::string_view what;
    std::function<void(const std::filesystem::path&)> edit;
    std::string_view token;  // as read after the edit
  } cases[] = {
      {"replaced by a rename",
       [](const std::filesystem::path& f) {
         // The new file is written while the old one still exists, so the two cannot have the same
         // inode number.
         write_file(f.string() + ".new", R"({"token":"bbbb"})");
         std::filesystem::rename(f.string() + ".new", f);
       },
       "bbbb"},
      {"rewritten in place, same size",
       [](const std::filesystem::path& f) { rewrite_in_place(f, R"({"token":"cccc"})"); }, "cccc"},
      {"rewritten in place, same size, modification time put back",
       [](const std::filesystem::path& f) {
         // Noted before the rewrite, which moves the modification time. Putting the times back is
         // itself a change to the file and updates its change time.
         struct stat before {};
         ASSERT_EQ(::stat(f.c_str(), &before), 0);
         rewrite_in_place(f, R"({"token":"dddd"})");
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
       },
       "dddd"},
      {"truncated and written again", [](const std::filesystem::path& f) { write_file(f, R"({"token":"eeeeee"})"); },
       "eeeeee"},
      {"damaged", [](const std::filesystem::path& f) { write_file(f, R"({"token":"ffff")"); }, "(damaged)"},
      {"removed", [](const std::filesystem::path& f) { std::filesystem::remove(f); }, "(absent)"},
  };
  // Right after a read, the next one checks the bytes; long after, the identity alone decides.
  for (const ConfigFileClock clock : {ConfigFileClock{nullptr}, ConfigFileClock{an_hour_ahead}}) {
    const FileClock using_clock(clock);
    for (const auto& c : cases) {
      StateDir s;
      s.put(R"({"token":"aaaa"})");
      EXPECT_EQ(load_hub_config(s.dir.path()).token, "aaaa");
      // A second read before the edit gives the store the chance to reuse the first one, so that
      // the edit meets a read already in use.
      EXPECT_EQ(token_of(read_hub_config_file(s.dir.path())), "aaaa");
      // With the clock an hour ahead the identity alone decides, so the edit needs a later change
      // time than the one noted. With the system's clock there is no wait: the edit may fall into
      // the same tick and must still be seen.
      if (clock != nullptr) wait_for_file_clock_tick(s.file());
      c.edit(s.file());
      EXPECT_EQ(token_of(read_hub_config_file(s.dir.path())), c.token) << c.what << (clock ? ", settled" : "");
      EXPECT_EQ(token_of(*read_hub_config_shared(s.dir.path())), c.token) << c.what;
    }
  }
}

// The store's clock an hour ahead, moved on by hand.
std::atomic<std::int64_t> moved_on_ns{0};
// ConfigFileClock is a plain function pointer and cannot carry state, so the shift is kept in a
// global. It is atomic because the store may ask for the time on any thread that reads.
std::int64_t an_hour_ahead_moved_on() {
  return an_hour_ahead() + moved_on_ns.load();
}

// An unchanged file is reused while the kernel reports no change in its folder; what happens
// outside that folder is seen by looking again.
TEST(HubConfigStore, ChangesOutsideTheFilesFolderAreSeenToo) {
  const FileClock using_clock(an_hour_ahead_moved_on);
  {
    // A file reached through a link, replaced where the link leads: seen by the next read.
    StateDir s;
    TempDir elsewhere;
    testing_support::write_file(elsewhere / "hub.json", R"({"token":"aaaa"})");
    std::filesystem::create_directories(s.file().parent_path());
    // hub.json itself is the link, so replacing its target changes nothing in the product folder.
    // A store that went by the quiet of that folder alone would go on returning "aaaa".
    std::filesystem::create_symlink(elsewhere / "hub.json", s.file());
    EXPECT_EQ(token_of(read_hub_config_file(s.dir.path())), "aaaa");
    EXPECT_EQ(token_of(read_hub_config_file(s.dir.path())), "aaaa");
    testing_support::write_file(elsewhere / "hub.json.new", R"({"token":"bbbb"})");
    std::filesystem::rename(elsewhere / "hub.json.new", elsewhere / "hub.json");
    EXPECT_EQ(token_of(read_hub_config_file(s.dir.path())), "bbbb");
  }
  {
    // The state folder replaced from above the product folder: seen within a second.
    TempDir parent;
    const auto base = parent / "state";
    std::filesystem::create_directories(hub_config_path(base).parent_path());
    testing_support::write_file(hub_config_path(base), R"({"token":"aaaa"})");
    EXPECT_EQ(token_of(read_hub_config_file(base)), "aaaa");
    EXPECT_EQ(token_of(read_hub_config_file(base)), "aaaa");
    // The old product folder keeps its inode and its content and merely gets another path, while
    // the old path soon leads to a new folder.
    std::filesystem::rename(base, parent / "state.old");
    std::filesystem::create_directories(hub_config_path(base).parent_path());
    testing_support::write_file(hub_config_path(base), R"({"token":"bbbb"})");
    // Moves the store's clock on by one second without a sleep. Until then a reused read may still
    // give the old token, so nothing is checked before this line.
    moved_on_ns += 1'000'000'000;
    EXPECT_EQ(token_of(read_hub_config_file(base)), "bbbb");
  }
}

TEST(HubConfigStore, SaveIsSeenAtOnceByEveryThread) {
  for (const ConfigFileClock clock : {ConfigFileClock{nullptr}, ConfigFileClock{an_hour_ahead}}) {
    const FileClock using_clock(clock);
    StateDir s;
    s.put(R"({"token":"a"})");
    // Another thread has read the file before the save.
    std::string other_before, other_after;
    // Joining at once puts this read before the save and lets the main thread use the captured
    // string without a lock.
    std::thread([&] { other_before = load_hub_config(s.dir.path()).token; }).join();
    EXPECT_EQ(other_before, "a");

    HubConfig config;
    config.token = "t1";
    ASSERT_TRUE(save_hub_config(s.dir.path(), config));
    EXPECT_EQ(load_hub_config(s.dir.path()).token, "t1");
    std::thread([&] { other_after = load_hub_config(s.dir.path()).token; }).join();
    EXPECT_EQ(other_after, "t1");

    // A hand edit right after the save, in place and of the same size, is seen too.
    std::string text = read_file(s.file());
    // Four characters, quotes included, replace four, so the file keeps its size.
    text.replace(text.find("\"t1\""), 4, "\"t2\"");
    // Otherwise the rewrite could fall into the tick of the save and leave the file with the same
    // inode, size and times.
    if (clock != nullptr) wait_for_file_clock_tick(s.file());
    rewrite_in_place(s.file(), text);
    EXPECT_EQ(load_hub_config(s.dir.path()).token, "t2");

    ASSERT_TRUE(remove_hub_config(s.dir.path()));
    // The record handed over by the save must not outlive the file it describes.
    EXPECT_TRUE(std::holds_alternative<ConfigAbsent>(*read_hub_config_shared(s.dir.path())));
  }
}

TEST(HubConfigStore, RemoveToleratesAMissingFile) {
  StateDir s;
  EXPECT_TRUE(remove_hub_config(s.dir.path()));
  s.put("{}");
  EXPECT_TRUE(remove_hub_config(s.dir.path()));
  EXPECT_FALSE(std::filesystem::exists(s.file()));
  // A folder with an entry now stands at the file's path. It cannot be removed as a file or as an
  // empty folder, which brings about a failure that does not depend on permissions.
  std::filesystem::create_directories(s.file() / "x");
  auto removed = remove_hub_config(s.dir.path());
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().starts_with("could not remove " + s.file().string() + ": ")) << removed.error();
}

// Every change of hub.json is on the disk before its caller answers: the file's new content, and
// the folder entry that a rename or a removal changed, flushed after that change.
TEST(HubConfigStore, ChangesAreFlushedWithTheirFolderBeforeReturning) {
  struct Case {
    std::string_view name;
    bool file_before;
    std::function<bool(const std::filesystem::path&)> change;
    std::vector<std::string> synced;  // relative to the product folder; "" is the folder itself
    bool file_after;
  };
  // A save flushes the temporary file first, so that the rename never puts unflushed content in
  // place, and then the folder, which makes the rename itself last. A removal changes only the
  // folder entry, and removing a missing file changes nothing, so nothing is flushed.
  const std::vector<Case> cases = {
      {"first save",
       false,
       [](const auto& base) { return save_hub_config(base, full_config()).has_value(); },
       {"hub.json.tmp", ""},
       true},
      {"save over a file",
       true,
       [](const auto& base) { return save_hub_config(base, full_config()).has_value(); },
       {"hub.json.tmp", ""},
       true},
      {"removal", true, [](const auto& base) { return remove_hub_config(base).has_value(); }, {""}, false},
      {"removal of a missing file",
       false,
       [](const auto& base) { return remove_hub_config(base).has_value(); },
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StateDir s;
    if (c.file_before) s.put("{\"token\": \"old\"}");
    // Needed for the cases that start without a file, because canonical() throws when the path
    // does not exist.
    std::filesystem::create_directories(s.file().parent_path());
    const auto folder = std::filesystem::canonical(s.file().parent_path());
    // What the folder held when it was flushed: the flush must come after the change.
    std::optional<bool> file_at_folder_sync;
    std::optional<std::string> content_at_folder_sync;
    // Looks into the folder at the moment it is flushed: a flush made before the rename would find
    // the old content or no file. The recording is declared after the two optionals it writes to
    // and so is destroyed before them.
    testing_support::SyncRecording recording([&](const std::filesystem::path& p) {
      if (p != folder) return;
      file_at_folder_sync = std::filesystem::exists(folder / "hub.json");
      if (*file_at_folder_sync) content_at_folder_sync = read_file(folder / "hub.json");
    });
    ASSERT_TRUE(c.change(s.dir.path()));
    std::vector<std::string> synced;
    // For the folder itself lexically_relative would give ".", hence the empty string that the
    // table uses.
    for (const auto& p : recording.paths()) synced.push_back(p == folder ? "" : p.lexically_relative(folder).string());
    EXPECT_EQ(synced, c.synced);
    EXPECT_EQ(std::filesystem::exists(s.file()), c.file_after);
    // Without a flush the callback has not run for the folder, and the optionals below hold
    // nothing to compare.
    if (c.synced.empty()) continue;
    ASSERT_TRUE(file_at_folder_sync.has_value());
    EXPECT_EQ(*file_at_folder_sync, c.file_after);
    if (c.file_after) {
      EXPECT_EQ(content_at_folder_sync, hub_config_text(full_config()));
    }
  }
}

TEST(HubConfigStore, HubIdsAreVersionFourUuidDigits) {
  // 12 digits, the version digit 4, 3 more, the variant digit and 7 more make 24. The variant's
  // top two bits are 1 and 0, which leaves 8, 9, a or b. The id in full_config() splits as
  // 0123456789ab, 4, def, 8, 123abcd.
  const std::regex form("hub_[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{7}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const auto id = new_hub_id();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  // Of the 96 bits in an id six are fixed and 90 are random, so a repeat among 200 points to a
  // broken generator and not to chance.
  EXPECT_EQ(seen.size(), 200u);

  HubConfig c;
  c.hub_id = "x";
  // Only an empty id counts as none: "x" does not have the form of a hub id and is kept all the
  // same.
  EXPECT_FALSE(ensure_hub_id(c));
  EXPECT_EQ(c.hub_id, "x");
  c.hub_id.clear();
  EXPECT_TRUE(ensure_hub_id(c));
  EXPECT_TRUE(std::regex_match(c.hub_id, form));
}

// --- the hub process with a given hub.json ---

testing_support::ProcessOptions hub_options(const TempDir& state) {
  return {{}, {{"SW_HUB_STATE_DIR", state.path().string()}, {"SW_HUB_LOG_DIR", std::nullopt}}};
}

TEST(HubConfigProcess, RegisteredConfigurationIsUsed) {
  StateDir s;
  s.put(R"({"token":"t","http_port":18722})");
  testing_support::ChildProcess hub(testing_support::hub_binary(), hub_options(s.dir));
  // The token is enough for the hub to report itself as registered; `enabled` is left at false
  // here.
  ASSERT_TRUE(hub.wait_for_stderr("hub: management API on 0.0.0.0:18722 (registered)", 60s)) << hub.stderr_text();
  hub.signal(SIGINT);
  // The searches below look for lines that must be missing, which means something only once the
  // process has ended and can write no more.
  ASSERT_EQ(hub.wait_exit(60s), 0);
  EXPECT_EQ(hub.stderr_text().find("setup:"), std::string::npos) << hub.stderr_text();
  EXPECT_EQ(hub.stderr_text().find("config:"), std::string::npos) << hub.stderr_text();
}

TEST(HubConfigProcess, DamagedFileRunsOnDefaultsAndStaysUntouched) {
  for (std::string_view content : {R"({"http_port":"8722"})", R"({"token":"a","token":"b"})", R"({"enabled":null})",
                                   R"({"http_port":70000})", ""}) {
    StateDir s;
    s.put(content);
    testing_support::ChildProcess hub(testing_support::hub_binary(), hub_options(s.dir));
    ASSERT_TRUE(hub.wait_for_stderr("(unregistered - waiting for bootstrap)", 60s)) << hub.stderr_text();
    // This line is awaited as well before the signal, or the hub might be stopped before it gets
    // that far.
    ASSERT_TRUE(hub.wait_for_stderr("setup: this hub is UNCLAIMED", 60s)) << hub.stderr_text();
    hub.signal(SIGINT);
    // Each round listens on the default port 8722, so this child must be gone before the next one
    // starts.
    ASSERT_EQ(hub.wait_exit(60s), 0);

    const std::string err = hub.stderr_text();
    // The pattern fixes the first three lines and their order. A dot stops at a line end, while
    // [^] matches line feeds too and so takes in the rest of the output, as regex_match has to
    // cover the whole text.
    const std::regex expected(
        R"(.*config: DAMAGED - \S+/Saltwhistler/hub\.json is not valid JSON: .+ at line \d+ column \d+\n)"
        R"(\S+ \S+ config: running on DEFAULTS \(unregistered, disarmed\) and REFUSING to overwrite the file - )"
        R"(fix or delete it\n\S+ \S+ hub: management API on 0\.0\.0\.0:8722 \(unregistered - waiting for bootstrap\)\n)"
        R"([^]*)");
    EXPECT_TRUE(std::regex_match(err, expected)) << content << "\n" << err;
    // The defaults the hub ran on must not reach the file, neither at the start nor on the way
    // down.
    EXPECT_EQ(read_file(s.file()), content);
    EXPECT_FALSE(std::filesystem::exists(s.file().parent_path() / "hub.json.tmp"));
  }
}

}  // namespace
}  // namespace hub
