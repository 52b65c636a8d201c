#pragma once

// What the router OS flash reads of the router's output at each step: its board and memory, the
// hand-off archive check and the hand-off reader's last words, the uploaded copy's checksum and
// the firmware's image test. Nothing here touches a connection, so any text a router prints can be
// read through it alone.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::router_ssh {

// The router must report more than this many times the image's size of available memory.
inline constexpr std::uint64_t ROUTER_OS_MEMORY_FACTOR = 3;
// The most characters of the image test's messages a refusal quotes.
inline constexpr std::size_t IMAGE_TEST_DETAIL_LIMIT = 200;

// The rest, trimmed, of the first line that once trimmed begins with `prefix`.
std::optional<std::string> find_marker_value(std::string_view output, std::string_view prefix);

// The image test's lines that carry a message: all but the SW_TEST_EXIT= lines and the blank
// ones, untrimmed.
std::vector<std::string> strip_test_exit_lines(std::string_view output);

// The board and memory the router reported against what the image needs; the refusal if any.
std::optional<std::string> check_router_probe(std::string_view output, std::string_view board, std::uint64_t size);

// The archive check's output against the reader's; the refusal if the archive will not do.
std::optional<std::string> check_handoff_archive(std::string_view output, std::string_view reader_output, bool dry_run);

// Whether the router's checksum of the uploaded copy is the image's.
bool uploaded_copy_intact(std::string_view output, std::string_view sha256);

// The image test's output; the refusal unless the firmware accepted the image.
std::optional<std::string> check_image_test(std::string_view output);

}  // namespace app::router_ssh
