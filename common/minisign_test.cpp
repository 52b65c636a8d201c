// Signatures made by Debian's minisign, checked by our verifier.

#include "common/minisign.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// A fresh key pair without a password, made by the real tool.
struct ToolKey {
  // -G makes the pair, -W leaves the secret key without a password so that nothing prompts, and -f
  // overwrites files already there.
  explicit ToolKey(const TempDir& dir, std::string name) : pub(dir / (name + ".pub")), key(dir / (name + ".key")) {
    ChildProcess make("/usr/bin/minisign", {{"-G", "-W", "-f", "-p", pub.string(), "-s", key.string()}, {}});
    EXPECT_EQ(make.wait_exit(30s), 0) << make.stderr_text();
  }
  // The key is the second line of the file, after its comment. Without any line feed, npos + 1
  // wraps to 0 and the text is read from its start; without a second one, substr cuts the count at
  // the end of the text.
  std::string public_line() const {
    const std::string text = read_file(pub);
    const auto start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
  }
  std::filesystem::path pub, key;
};

// The signature file minisign writes for `message`; legacy signs the message itself.
std::string tool_sign(const TempDir& dir, const ToolKey& key, const std::string& message, bool legacy,
                      const std::string& trusted = "timestamp:1 file:m") {
  // The name is the same for each call in one directory, so a test keeps the returned text rather
  // than the file.
  const auto file = dir / "message";
  write_file(file, message);
  // -t fixes the trusted comment, which the tool would otherwise fill in itself; one test searches
  // for its text.
  std::vector<std::string> args = {"-S", "-s", key.key.string(), "-m", file.string(), "-t", trusted};
  if (legacy) args.push_back("-l");
  ChildProcess sign("/usr/bin/minisign", {args, {}});
  EXPECT_EQ(sign.wait_exit(30s), 0) << sign.stderr_text();
  // The tool writes the signature beside the message, under the same name with .minisig added.
  return read_file(dir / "message.minisig");
}

// Runs the parsers and the verifier in the order a caller must. Parse errors get "key: " or
// "signature: " in front, while the verifier's own text passes unchanged, so tests can compare it
// exactly.
std::expected<void, std::string> check(const std::string& key_line, const std::string& signature,
                                       const std::string& message) {
  const auto key = common::parse_minisign_public_key(key_line);
  if (!key) return std::unexpected("key: " + key.error());
  const auto sig = common::parse_minisign_signature(signature);
  if (!sig) return std::unexpected("signature: " + sig.error());
  return common::verify_minisign(*key, *sig, message);
}

TEST(Minisign, prehashed_and_legacy_signatures_of_the_tool_verify) {
  TempDir dir;
  const ToolKey key(dir, "a");
  // The length is given because the text holds a zero byte: 7 + 1 + 5 + 1 = 14. Built from the
  // literal alone, the string would end after "release".
  const std::string message("release\0bytes\n", 14);
  for (bool legacy : {false, true}) {
    const auto signature = tool_sign(dir, key, message, legacy);
    EXPECT_EQ(common::parse_minisign_signature(signature)->prehashed, !legacy);
    const auto verdict = check(key.public_line(), signature, message);
    // The streamed text is evaluated only when the expectation fails, so error() is not called on
    // a good verdict.
    EXPECT_TRUE(verdict) << (legacy ? "legacy: " : "prehashed: ") << verdict.error();
  }
}

// Each change reaches a different check of verify_minisign, and the exact error text shows which
// one refused it.
TEST(Minisign, a_changed_message_another_key_or_a_changed_trusted_comment_is_refused) {
  TempDir dir;
  const ToolKey key(dir, "a");
  const ToolKey other(dir, "b");
  const std::string message = "the hub, version 0.3.62";
  for (bool legacy : {false, true}) {
    const auto signature = tool_sign(dir, key, message, legacy);
    // The key id still matches here, so the added space is caught by the first Ed25519 check.
    EXPECT_EQ(check(key.public_line(), signature, message + " ").error(), "the signature does not match the content");
    EXPECT_EQ(check(other.public_line(), signature, message).error(), "it was made with another key");

    // The message and its own signature stay good, so the forged text passes the first check and
    // only the global signature can refuse it.
    std::string forged = signature;
    const auto at = forged.find("timestamp:1");
    ASSERT_NE(at, std::string::npos);
    // 11 is the length of "timestamp:1"; the replacement is as long, so the line structure stays
    // the same.
    forged.replace(at, 11, "timestamp:2");
    EXPECT_EQ(check(key.public_line(), forged, message).error(), "the trusted comment's signature does not match");
  }
}

// Shows that a matching key id alone does not make a signature valid.
TEST(Minisign, the_same_key_id_with_another_key_is_refused) {
  TempDir dir;
  const ToolKey key(dir, "a");
  const ToolKey other(dir, "b");
  const auto signature = tool_sign(dir, other, "m", false);
  // The other key's id put in front of this key: only the Ed25519 check can tell them apart.
  auto mixed = common::parse_minisign_public_key(key.public_line());
  mixed->key_id = common::parse_minisign_public_key(other.public_line())->key_id;
  EXPECT_FALSE(common::verify_minisign(*mixed, *common::parse_minisign_signature(signature), "m"));
}

// The parsers stop at the first fault, so each case is sound up to the fault it is named for.
TEST(Minisign, unreadable_keys_and_signatures_say_why) {
  TempDir dir;
  const ToolKey key(dir, "a");
  const auto good = tool_sign(dir, key, "m", false);
  // Splits the good file into lines without their line feeds, to be put together again with one
  // fault each. Text after the last line feed would be dropped.
  const auto lines = [&] {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = good.find('\n', start)) != std::string::npos; start = end + 1) {
      out.push_back(good.substr(start, end - start));
    }
    return out;
  }();
  // An assertion that ends the test, since the cases below index lines[0] to lines[3].
  ASSERT_EQ(lines.size(), 4u);

  struct KeyCase {
    std::string line, error;
  };
  // 42 bytes fill 56 base64 characters with no padding. The second case has 55 and so ends inside
  // a group; the fourth is well-formed, but its 16 characters hold just 12 bytes.
  const KeyCase keys[] = {
      {"", "the key is 0 bytes, not 42"},
      {"RWT1lcilxPtFSc7+tdPgtNGExAa2lbA9CCwozJfvrQbieQxS2L5nFx8", "the key is not base64"},
      {"not base64!", "the key is not base64"},
      {"RWT1lcilxPtFSc7+", "the key is 12 bytes, not 42"},
      // "RU": the prehash mark belongs in signatures, never in a key.
      {"RUT1lcilxPtFSc7+tdPgtNGExAa2lbA9CCwozJfvrQbieQxS2L5nFx8U", "the key is not an Ed25519 minisign key"},
  };
  for (const auto& c : keys) EXPECT_EQ(common::parse_minisign_public_key(c.line).error(), c.error) << c.line;
  EXPECT_TRUE(common::parse_minisign_public_key("  " + key.public_line() + "\r\n"));

  struct SigCase {
    std::string text, error;
  };
  // Cutting at 21 characters leaves five whole groups and one character, whose 6 bits cannot make
  // a byte. The size cases swap the two base64 lines: 64 bytes stand where 74 are due, and the
  // other way round.
  const SigCase sigs[] = {
      {"", "it has fewer than four lines"},
      {lines[0] + "\n" + lines[1] + "\n" + lines[2], "it has fewer than four lines"},
      {"comment\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3], "the first line is not an untrusted comment"},
      {lines[0] + "\n" + lines[1] + "\ncomment: x\n" + lines[3], "the third line is not a trusted comment"},
      {lines[0] + "\n" + lines[1].substr(0, 21) + "\n" + lines[2] + "\n" + lines[3],
       "the signature line is not base64"},
      {lines[0] + "\n" + lines[3] + "\n" + lines[2] + "\n" + lines[3], "the signature is 64 bytes, not 74"},
      {lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[1], "the global signature is 74 bytes, not 64"},
      {good + "more\n", "it has text after the global signature"},
  };
  for (const auto& c : sigs) EXPECT_EQ(common::parse_minisign_signature(c.text).error(), c.error) << c.text;
  // Carriage returns and a missing last line feed do not matter.
  std::string crlf;
  for (const auto& l : lines) crlf += l + "\r\n";
  // Takes off the last two characters, the final "\r\n", so the fourth line ends with the text
  // itself.
  EXPECT_TRUE(check(key.public_line(), crlf.substr(0, crlf.size() - 2), "m"));
}

}  // namespace

// White space is refused here because decode_base64 does not trim; the minisign parsers trim
// before they call it.
TEST(Minisign, base64_must_be_standard_and_padded) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  // No value in bytes means the text must be refused. That differs from an empty string, which is
  // the right result for empty input.
  const Case cases[] = {
      {"bWludXM=", "minus"},
      {"bWk=", "mi"},
      {"", ""},
      {"bWludXM", std::nullopt},    // padding left off
      {"bW=udXM=", std::nullopt},   // padding inside
      {"bWlu dXM=", std::nullopt},  // white space inside
      {"bWl_dXM=", std::nullopt},   // the URL alphabet
  };
  for (const auto& c : cases) {
    const auto decoded = common::decode_base64(c.text);
    if (!c.bytes) {
      EXPECT_FALSE(decoded) << c.text;
      continue;
    }
    // Must end the test on failure, as the next line dereferences the result.
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
  }
}
