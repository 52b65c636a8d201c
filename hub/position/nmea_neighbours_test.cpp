/*
 * Checks the neighbour parser on one-line tables, then on a table of several lines, and the file
 * reader on paths it can and cannot read. The parser takes plain text, so its layouts need no
 * file; the reader gets paths inside a temporary folder, or no path at all to reach the kernel's
 * table. Lists are compared whole, so order and duplicates count too.
 */
#include "hub/position/nmea_neighbours.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.hpp"

namespace hub {
namespace {

using List = std::vector<std::string>;

TEST(NmeaNeighbours, OnlyLinesNamingARealHostCount) {
  struct Case {
    std::string_view line;
    List neighbours;
  } cases[] = {
      // The kernel's own table.
      {"IP address       HW type     Flags       HW address            Mask     Device", {}},
      {"192.168.1.1      0x1         0x2         a4:2b:b0:11:22:33     *        eth0", {"192.168.1.1"}},
      {"192.168.1.9      0x1         0x0         00:00:00:00:00:00     *        eth0", {}},
      // The layout of other systems' tools.
      {"  192.168.1.20          a4-2b-b0-11-22-33     dynamic", {"192.168.1.20"}},
      {"? (10.0.0.7) at 2:b:c:d:e:f [ether] on wlan0", {"10.0.0.7"}},
      {"? (10.0.0.8) at <INCOMPLETE> on wlan0", {}},
      {"10.0.0.8  aa:bb:cc:dd:ee:01  Incomplete", {}},
      {"  192.168.1.255         ff-ff-ff-ff-ff-ff     static", {}},
      {"  192.168.1.30          FF-FF-FF-FF-FF-FF     static", {}},
      {"  192.168.1.0           a4-2b-b0-11-22-33     static", {}},
      {"  224.0.0.22            01-00-5e-00-00-16     static", {}},
      {"  239.255.255.250       01-00-5e-7f-ff-fa     static", {}},
      {"  192.168.1.31          no hardware address", {}},
      {"  192.168.1.32          a4-2b-b0-11-22", {}},
      {"  192.168.1.33          a4-2b-b0-11-22-33-44", {}},
      {"  192.168.1.34          a4-2b-b0-11-22-3g", {}},
      {"  192.168.1.35          a4-2b-b0-111-22-33", {}},
      {"Interface: 192.168.1.5 --- 0x7", {}},
      {"  010.0.0.1 a4:2b:b0:11:22:33", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_arp_neighbours(c.line), c.neighbours) << c.line;
}

TEST(NmeaNeighbours, EachAddressOnceInOrderOfFirstAppearance) {
  const std::string table =
      "192.168.1.7      0x1         0x2         a4:2b:b0:11:22:07     *        eth0\r\n"
      "192.168.1.3      0x1         0x2         a4:2b:b0:11:22:03     *        eth0\n"
      "192.168.1.7      0x1         0x2         a4:2b:b0:11:22:07     *        wlan0\n"
      "10.0.0.2         0x1         0x2         a4:2b:b0:11:22:02     *        eth1";
  EXPECT_EQ(parse_arp_neighbours(table), (List{"192.168.1.7", "192.168.1.3", "10.0.0.2"}));
}

TEST(NmeaNeighbours, AMissingTableMeansNoNeighbours) {
  testing_support::TempDir dir;
  EXPECT_TRUE(read_neighbour_table(dir.path() / "absent").empty());
  EXPECT_TRUE(read_neighbour_table(dir.path()).empty());  // a folder cannot be read as the table

  testing_support::write_file(dir.path() / "arp",
                              "IP address       HW type     Flags       HW address            Mask     Device\n"
                              "10.77.0.9        0x1         0x2         02:00:0a:4d:00:09     *        eth0\n");
  EXPECT_EQ(read_neighbour_table(dir.path() / "arp"), (List{"10.77.0.9"}));
}

// With no argument the default path is read, so the outcome depends on the machine: a namespace
// with live neighbours would fail this test.
TEST(NmeaNeighbours, TheKernelsTableOfThisNamespaceReads) {
  // Only loopback here, which keeps no neighbours; the table is there and holds its heading.
  EXPECT_TRUE(read_neighbour_table().empty());
}

}  // namespace
}  // namespace hub
