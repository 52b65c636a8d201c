/*
 * Checks one-shot and streamed digests against fixed values, and the hex test against near misses.
 * Each known digest must also pass is_sha256_hex, which ties the two together.
 */
#include "common/sha256.hpp"

#include <string>

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Sha256, DigestsAreLowerCaseHex) {
  struct Case {
    std::string bytes;
    std::string hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sha256_hex(c.bytes), c.hex);
    EXPECT_TRUE(is_sha256_hex(c.hex));
    Sha256Stream pieces;
    // One-byte views make the longest run of updates; for the empty case update is not called at
    // all.
    for (const char byte : c.bytes) pieces.update(std::string_view(&byte, 1));
    EXPECT_EQ(pieces.hex(), c.hex) << "the same digest byte by byte";
  }
}

TEST(Sha256, OnlySixtyFourLowerCaseDigitsAreADigest) {
  const std::string good(64, 'a');
  EXPECT_TRUE(is_sha256_hex(good));
  // One digit too few or too many, then the right length with a wrong character; 'g' is the first
  // letter past the hex digits.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'A'), std::string(64, 'g'),
                                std::string(), good.substr(0, 63) + " "}) {
    EXPECT_FALSE(is_sha256_hex(bad)) << bad;
  }
}

}  // namespace
}  // namespace common
