#pragma once

// The live hosts of the machine's neighbour table, for the second TCP pass of NMEA discovery. On
// Linux the table is the kernel's own (/proc/net/arp), read without starting any program.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hub {

inline constexpr std::string_view kernel_neighbour_table = "/proc/net/arp";

// The IPv4 addresses of the lines that name a host with a real hardware address, each once, in
// order of first appearance. Tolerant of layout: a line counts when it holds an address (not
// multicast, not .0 or .255) and a six-part hardware address that is neither all zeros nor the
// broadcast one, and does not say "incomplete".
std::vector<std::string> parse_arp_neighbours(std::string_view table);

// The neighbours of the table file; none when it is missing or unreadable.
std::vector<std::string> read_neighbour_table(const std::filesystem::path& path = kernel_neighbour_table);

}  // namespace hub
