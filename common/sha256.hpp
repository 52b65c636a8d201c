#pragma once

// SHA-256 digests written as 64 lower-case hex digits: the one form in which the programs compute,
// write and compare them (checksum lists, pinned scripts, member-key signatures, digest sign-ins).

#include <memory>
#include <string>
#include <string_view>

namespace common {

std::string sha256_hex(std::string_view bytes);

// Exactly 64 lower-case hex digits.
bool is_sha256_hex(std::string_view text);

// The digest of bytes that arrive in pieces (a file copied as it is read).
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void update(std::string_view bytes);
  // The digest of everything given so far.
  std::string hex() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace common
