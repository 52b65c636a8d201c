/*
 * Checks a configuration text for the router's agent and builds the shell scripts that write it;
 * nothing here talks to a router. The check and the writer find the token line through the same
 * search, so the line that was accepted is the line that gets trimmed. The script builders do not
 * run the check themselves: a caller must do so first, because the here-document holds only while
 * the text lacks its end marker. Staging puts a backup in front of the same writer body and wraps
 * everything in one shell function.
 */
#include "app/router_ssh/hub_lite_conf.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "app/router_ssh/router_script.hpp"

namespace app::router_ssh {
namespace {

// Takes decoded code points, not bytes: 0x85 and 0xA0 also occur as the later bytes of ordinary
// letters. The zero-width space U+200B lies just past the range that ends at 0x200A and does not
// count.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The code point that starts at `at` and its length in bytes; a byte that starts no valid
// sequence is taken alone, as no white space.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // U+FFFD is not white space, so trimming stops at a broken byte and leaves it in the text.
  if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
  // The shift leaves the lead byte's payload bits. For E3 80 80 the length is 3, 0x7F >> 3 is
  // 0x0F, and 3 remains; two rounds of six zero bits make it 0x3000, the ideographic space.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if (!is_continuation(next)) return {0xFFFD, 1};
    c = (c << 6) | (next & 0x3F);
  }
  return {c, length};
}

std::size_t white_space_prefix(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto [c, length] = code_point_at(text, at);
    if (!is_white_space(c)) break;
    at += length;
  }
  return at;
}

bool is_token_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_device_token_line(std::string_view line) {
  constexpr std::string_view opening = "DEVICE_TOKEN=\"";
  // The opening is 14 bytes long, so a line needs 16: one token byte and the closing quote. An
  // empty token makes 15 and is refused here.
  if (line.size() < opening.size() + 2 || !line.starts_with(opening) || !line.ends_with('"')) return false;
  for (const char c : line.substr(opening.size(), line.size() - opening.size() - 1)) {
    if (!is_token_byte(c)) return false;
  }
  return true;
}

// A line of the text: where it begins, and its bytes without the line feed.
struct Line {
  // An offset and not a pointer, so that it also fits a copy of the text.
  std::size_t begin;
  std::string_view bytes;
};

// The visitor returns false to stop the walk. A line feed at the very end does not produce an
// empty last line.
template <class Visit>
void for_each_line(std::string_view text, Visit visit) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    if (!visit(Line{begin, text.substr(begin, stop - begin)})) return;
    if (end == std::string_view::npos) return;
    begin = end + 1;
  }
}

struct TokenLine {
  Line raw;
  std::string_view trimmed;
};

std::optional<TokenLine> find_token_line(std::string_view text) {
  std::optional<TokenLine> found;
  for_each_line(text, [&](Line line) {
    const std::string_view trimmed = trim_white_space(line.bytes);
    if (!is_device_token_line(trimmed)) return true;
    found = TokenLine{line, trimmed};
    return false;
  });
  return found;
}

// The text as the file receives it: the token line as the enrolment's check will look for it
// (trimmed, so that a line sent with blanks or a CR around it still compares equal), the rest as
// supplied, without trailing whitespace.
std::string written_text(std::string_view text) {
  std::string out(text);
  if (const auto token = find_token_line(text)) {
    // The offset comes from `text` and is applied to its copy, which is still identical at this
    // point. The replacement also points into `text`, so changing `out` cannot disturb it.
    out.replace(token->raw.begin, token->raw.bytes.size(), token->trimmed);
  }
  out.resize(trim_white_space_end(out).size());
  return out;
}

// The old values are read before anything is written. The quoted end marker keeps the shell from
// expanding the text. A false `[ -n ... ]` in front of `&&` does not trip `set -e`, so a missing
// key is no failure, while a failing chmod ends the script before the rename.
void append_writer(std::string& script, std::string_view text) {
  script +=
      "set -e\n"
      "OVIK_MK=$(sed -n 's/^MGMT_KEY=//p' /etc/ovik-hub-lite.conf 2>/dev/null | tail -1)\n"
      "OVIK_KEEP=$(grep -hE '^(SHELLY_SECRET|LINKTAP_ALLOWED|HUB_NAME)=' /etc/ovik-hub-lite.conf 2>/dev/null || "
      "true)\n"
      "umask 077\n"
      "cat > /etc/ovik-hub-lite.conf.new <<'OVIK_EOF_7f3a'\n";
  script += written_text(text);
  // The text has lost its trailing line feeds, and the end marker must stand on a line of its own.
  script +=
      "\n"
      "OVIK_EOF_7f3a\n"
      "[ -n \"$OVIK_MK\" ] && printf 'MGMT_KEY=%s\\n' \"$OVIK_MK\" >> /etc/ovik-hub-lite.conf.new\n"
      "[ -n \"$OVIK_KEEP\" ] && printf '%s\\n' \"$OVIK_KEEP\" >> /etc/ovik-hub-lite.conf.new\n"
      "chmod 600 /etc/ovik-hub-lite.conf.new\n"
      "mv -f /etc/ovik-hub-lite.conf.new /etc/ovik-hub-lite.conf\n";
}

}  // namespace

std::string_view trim_white_space_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Steps back over at most three continuation bytes to reach the start of the last character.
    std::size_t begin = end - 1;
    while (begin > 0 && end - begin < 4 && is_continuation(static_cast<unsigned char>(text[begin]))) --begin;
    const auto [c, length] = code_point_at(text, begin);
    // The character has to end exactly at `end`. For a blank followed by a stray 0x80, the step
    // back lands on the blank, whose length 1 falls short, so nothing is cut.
    if (begin + length != end || !is_white_space(c)) break;
    end = begin;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  return trim_white_space_end(text.substr(white_space_prefix(text)));
}

// The order of the checks decides which sentence is given when several apply.
std::optional<std::string> check_hub_lite_config(std::string_view text) {
  if (trim_white_space(text).empty()) return "No hub-lite configuration was supplied.";
  if (text.find(HUB_LITE_CONF_END_MARKER) != std::string_view::npos) {
    return "The configuration contains a reserved marker and cannot be written.";
  }
  // The text reaches the router's shell in a here-document: a NUL or another control character
  // would cut or garble it there.
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters,
    // which would refuse all non-ASCII text.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F) {
      return "The configuration contains a control character and cannot be written.";
    }
  }
  if (!find_device_token_line(text)) return "The configuration carries no device token.";
  return std::nullopt;
}

std::optional<std::string_view> find_device_token_line(std::string_view text) {
  const auto token = find_token_line(text);
  if (!token) return std::nullopt;
  return token->trimmed;
}

std::string hub_lite_conf_writer(std::string_view text) {
  std::string script;
  append_writer(script, text);
  return script;
}

// The backup lines need their own `|| exit 1` because `set -e` only comes with the writer's part.
// Both records are removed first, so at most one of them exists afterwards, and the restore reads
// its decision from that.
std::string stage_hub_lite_conf(std::string_view text) {
  std::string script =
      "rm -f /tmp/sw-prev-hub-lite.conf /tmp/sw-prev-hub-lite.absent || exit 1\n"
      "if [ -f /etc/ovik-hub-lite.conf ]; then cp -p /etc/ovik-hub-lite.conf /tmp/sw-prev-hub-lite.conf || exit 1; "
      "else : > /tmp/sw-prev-hub-lite.absent || exit 1; fi\n";
  append_writer(script, text);
  script += "echo SW_CONF_STAGED\n";
  return whole_script("ovik_stage_conf", script);
}

}  // namespace app::router_ssh
