// Fuzz target: anything a router prints to the desktop app's router tools, decoded as the
// command runner decodes it and read by the flash's readers: the probe's board and memory, the
// hand-off archive check with the hand-off reader's summary, the uploaded copy's checksum and the
// firmware's image test. Every refusal they make of it must be text the page can be given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/router_ssh/flash_readers.hpp"
#include "common/utf8_text.hpp"

namespace {

namespace ssh = app::router_ssh;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// A sentence for the page: UTF-8, as the strict writer insists.
void sentence(const std::optional<std::string>& refusal) {
  if (!refusal) return;
  require(common::is_valid_utf8(*refusal));
  (void)nlohmann::json(*refusal).dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the image's size and whether the flash is a dry run; the rest is printed.
  const std::uint64_t image_size = 1 + data[0] * 4096u;
  const bool dry_run = (data[0] & 1) != 0;
  const std::string text =
      common::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  require(common::is_valid_utf8(text));
  (void)nlohmann::json(text).dump();  // the answer of a command that hands the output back

  for (std::string_view marker : {"SW_BOARD=", "SW_MEM=", "SW_TEST_EXIT="}) {
    if (const auto value = ssh::find_marker_value(text, marker)) {
      require(value->find('\n') == std::string::npos);
      require(text.find(marker) != std::string::npos);
    }
  }
  const std::string board = "glinet,gl-mt3000";
  const auto refused = ssh::check_router_probe(text, board, image_size);
  if (!refused) require(ssh::find_marker_value(text, "SW_BOARD=") == board);
  sentence(refused);

  sentence(ssh::check_handoff_archive(text, text, dry_run));
  for (const auto& line : ssh::strip_test_exit_lines(text)) {
    require(!line.starts_with("SW_TEST_EXIT=") && line.find('\n') == std::string::npos);
  }
  const auto rejected = ssh::check_image_test(text);
  if (rejected) {
    // The messages are quoted up to the limit, in whole characters.
    require(rejected->size() <= 200 + 4 * ssh::IMAGE_TEST_DETAIL_LIMIT);
  } else {
    require(ssh::find_marker_value(text, "SW_TEST_EXIT=") == "0");
  }
  sentence(rejected);

  const std::string digest(64, 'a');
  if (ssh::uploaded_copy_intact(text, digest)) require(text.find(digest) != std::string::npos);
  return 0;
}
