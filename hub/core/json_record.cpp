/*
 * Reads one JSON document straight into a record laid out by a RecordSpec, with no tree of values
 * in between. read_document starts a Reader, which takes each record either as an object, matched
 * by name, or as an array, matched by position, and passes each known member to the read function
 * in its spec. All steps share one position in the text and return false on failure. The first
 * fault is kept with its place, so callers just hand false upwards. After a fault the record may
 * be partly filled.
 */
#include "hub/core/json_record.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "common/utf8_text.hpp"

namespace hub::json {

namespace {

// Just the four blanks JSON allows; std::isspace would also let vertical tab and form feed
// through.
bool is_ws(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Gives -1 for a character that is no hex digit, which parse_string tests by sign.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string elements_text(const RecordSpec& spec) {
  const auto n = spec.members.size();
  return fmt::format("struct {} with {} element{}", spec.name, n, n == 1 ? "" : "s");
}

}  // namespace

// --- positions and faults ---

bool Reader::fail_at(std::size_t pos, std::string message) {
  // The first fault is the one closest to the cause, so later ones are dropped. The result is
  // false in both cases, which lets callers write `return fail_at(...)`.
  if (!fault_.empty()) return false;
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < pos && i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  fault_ = fmt::format("{} at line {} column {}", message, line, pos - line_start + 1);
  return false;
}

bool Reader::syntax(std::string_view what) {
  return fail_at(pos_, fmt::format("syntax error: {}", what));
}

// Points one past the last byte, wherever the reader had got to.
bool Reader::end_of_input() {
  return fail_at(text_.size(), "unexpected end of input");
}

std::string Reader::where() const {
  // Outside any member there is nothing to name, so the message gets no suffix.
  if (context_.record == nullptr) return {};
  return fmt::format(" in member `{}` of struct {}", context_.member, context_.record->name);
}

// Called when the next token is not of the wanted kind. Cut-off or malformed text is reported as
// such first; only a value that begins properly is called a wrong type.
bool Reader::invalid_type(std::string_view expected) {
  std::string_view found;
  switch (peek()) {
    case Token::end:
      return end_of_input();
    case Token::invalid:
      return syntax("expected a value");
    case Token::object:
      found = "object";
      break;
    case Token::array:
      found = "array";
      break;
    case Token::string:
      found = "string";
      break;
    case Token::number:
      found = "number";
      break;
    case Token::boolean:
    case Token::null: {
      // The first letter only says which literal it should be: `nope`, `tru` or `nul` is malformed
      // JSON, not a value of the wrong type.
      const std::string_view word = text_[pos_] == 't' ? "true" : text_[pos_] == 'f' ? "false" : "null";
      // parse_literal moves the position, so it is kept here and put back below to make the fault
      // point at the start of the word.
      const std::size_t at = pos_;
      if (!parse_literal(word)) return false;
      // A letter or digit right after the word, as in `nullx`, makes it malformed rather than a
      // null.
      if (pos_ < text_.size() && (is_digit(text_[pos_]) || std::isalpha(static_cast<unsigned char>(text_[pos_])))) {
        return syntax("invalid literal");
      }
      pos_ = at;
      found = word == "null" ? "null" : "boolean";
      break;
    }
  }
  return fail_at(pos_, fmt::format("invalid type: {}, expected {}{}", found, expected, where()));
}

bool Reader::invalid_value(const Number& n, std::string_view expected) {
  // parse_number has just moved past the number, so going back by its length finds its start.
  // Nothing may be read between the two calls.
  return fail_at(pos_ - n.text.size(),
                 fmt::format("invalid value: integer `{}`, expected {}{}", n.text, expected, where()));
}

// --- tokens ---

void Reader::skip_ws() {
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
}

// Judges by the first byte alone and consumes only blanks. It leaves the position on that byte,
// which the parse functions count on.
Reader::Token Reader::peek() {
  skip_ws();
  if (pos_ >= text_.size()) return Token::end;
  const char c = text_[pos_];
  switch (c) {
    case '{':
      return Token::object;
    case '[':
      return Token::array;
    case '"':
      return Token::string;
    case 't':
    case 'f':
      return Token::boolean;
    case 'n':
      return Token::null;
    default:
      return c == '-' || is_digit(c) ? Token::number : Token::invalid;
  }
}

bool Reader::enter() {
  // Reading records and lists recurses, so this limit bounds the stack. Each successful call needs
  // one matching decrease of depth_, made where the closing bracket is read.
  if (depth_ >= max_nesting) return fail_at(pos_, fmt::format("nesting deeper than {} levels", max_nesting));
  ++depth_;
  ++pos_;
  return true;
}

bool Reader::parse_literal(std::string_view word) {
  const auto rest = text_.substr(pos_);
  if (rest.starts_with(word)) {
    pos_ += word.size();
    return true;
  }
  // Text that ends inside the word, such as `tr`, is cut off rather than wrong.
  if (word.starts_with(rest)) return end_of_input();
  return syntax("invalid literal");
}

// Expects the position on a minus sign or a digit. It checks JSON's number grammar and gathers the
// integer part, while n.text stays a view into the document.
bool Reader::parse_number(Number& n) {
  const std::size_t start = pos_;
  n = Number{};
  if (text_[pos_] == '-') {
    n.negative = true;
    ++pos_;
  }
  if (pos_ >= text_.size()) return end_of_input();
  bool overflow = false;
  // A zero must stand alone before any fraction or exponent, so `0.5` passes and `01` does not.
  if (text_[pos_] == '0') {
    ++pos_;
    if (pos_ < text_.size() && is_digit(text_[pos_])) return syntax("invalid number");
  } else if (is_digit(text_[pos_])) {
    for (; pos_ < text_.size() && is_digit(text_[pos_]); ++pos_) {
      const auto d = static_cast<std::uint64_t>(text_[pos_] - '0');
      // Tested before multiplying, since the product would wrap. With 1844674407370955161
      // gathered, a next digit 5 gives exactly UINT64_MAX and passes, while 6 sets the flag. The
      // loop still runs on to find the number's end.
      if (n.magnitude > (UINT64_MAX - d) / 10) overflow = true;
      n.magnitude = n.magnitude * 10 + d;
    }
  } else {
    return syntax("invalid number");
  }
  bool fraction = false;
  // At least one digit must follow a point or an exponent, so `1.` and `1e+` fail.
  auto digits = [&]() {
    if (pos_ >= text_.size()) return end_of_input();
    if (!is_digit(text_[pos_])) return syntax("invalid number");
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    return true;
  };
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    if (!digits()) return false;
    fraction = true;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (!digits()) return false;
    // An exponent counts as a fraction even when the value is whole: `1e2` is refused where an
    // integer is wanted.
    fraction = true;
  }
  n.text = text_.substr(start, pos_ - start);
  // Integers beyond 64 bits count as numbers with a fraction.
  const std::uint64_t negative_limit = std::uint64_t{1} << 63;
  // A negative number may reach 2^63, the size of the smallest i64, so -9223372036854775808 is
  // integral and -9223372036854775809 is not.
  n.integral = !fraction && !overflow && (!n.negative || n.magnitude <= negative_limit);
  return true;
}

// Expects the position on the opening quotation mark. Text is appended to `out`, so the caller
// clears it first; with a null `out` the string is checked just as strictly and dropped.
bool Reader::parse_string(std::string* out) {
  ++pos_;  // the opening quotation mark
  for (;;) {
    // A run of plain ASCII is copied in one piece; the loop stops at whatever needs a closer look.
    const std::size_t run = pos_;
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++pos_;
    }
    if (out) out->append(text_.substr(run, pos_ - run));
    if (pos_ >= text_.size()) return end_of_input();
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c < 0x20) return syntax("control character in a string");
    if (c >= 0x80) {
      std::size_t next = pos_;
      if (!common::decode_utf8(text_, next)) return syntax("invalid UTF-8 in a string");
      if (out) out->append(text_.substr(pos_, next - pos_));
      pos_ = next;
      continue;
    }
    // An escape.
    ++pos_;
    if (pos_ >= text_.size()) return end_of_input();
    const char e = text_[pos_];
    ++pos_;
    char plain = 0;
    switch (e) {
      case '"':
        plain = '"';
        break;
      case '\\':
        plain = '\\';
        break;
      case '/':
        plain = '/';
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        break;
      default:
        // Back onto the letter after the backslash, so that the fault points there.
        --pos_;
        return syntax("invalid escape");
    }
    if (plain != 0) {
      if (out) out->push_back(plain);
      continue;
    }
    // Takes exactly four hex digits and stops on the first bad one, where the fault then points.
    auto hex4 = [&](char32_t& unit) {
      unit = 0;
      for (int i = 0; i < 4; ++i, ++pos_) {
        if (pos_ >= text_.size()) return end_of_input();
        const int d = hex_digit(text_[pos_]);
        if (d < 0) return syntax("invalid escape");
        unit = unit * 16 + static_cast<char32_t>(d);
      }
      return true;
    };
    char32_t unit = 0;
    if (!hex4(unit)) return false;
    // The low half of a pair cannot come first.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return syntax("lone surrogate in an escape");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (!text_.substr(pos_).starts_with("\\u")) {
        // Text ending right after the high half, or after one more backslash, could still have
        // become a pair, so it counts as cut off.
        if (text_.size() - pos_ < 2 && std::string_view("\\u").starts_with(text_.substr(pos_))) {
          return end_of_input();
        }
        return syntax("lone surrogate in an escape");
      }
      pos_ += 2;
      char32_t low = 0;
      if (!hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return syntax("lone surrogate in an escape");
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out) common::append_utf8(*out, unit);
  }
}

// --- skipping: iterative, so the depth of a skipped value costs no stack ---

bool Reader::skip_scalar() {
  switch (peek()) {
    case Token::string:
      return parse_string(nullptr);
    case Token::number: {
      Number n;
      return parse_number(n);
    }
    case Token::boolean:
      return parse_literal(text_[pos_] == 't' ? "true" : "false");
    case Token::null:
      return parse_literal("null");
    case Token::end:
      return end_of_input();
    // skip_value handles objects and arrays itself, so from there only an invalid first byte ends
    // up here.
    default:
      return syntax("expected a value");
  }
}

bool Reader::skip_value() {
  std::vector<char> open;  // the closing bracket of each open container
  // What must come next. For `[1,{}]` the bracket is pushed, 1 leads to `after`, the comma back to
  // `value`, `{}` to `after` again, and `]` empties the stack, which ends the loop.
  enum class Want { value, key, after } want = Want::value;
  for (;;) {
    if (want == Want::value) {
      const Token t = peek();
      if (t == Token::object || t == Token::array) {
        const bool object = t == Token::object;
        ++pos_;
        skip_ws();
        // An empty container is closed at once; otherwise a member name or a value would be
        // demanded where its bracket stands.
        if (pos_ < text_.size() && text_[pos_] == (object ? '}' : ']')) {
          ++pos_;
          want = Want::after;
        } else {
          open.push_back(object ? '}' : ']');
          want = object ? Want::key : Want::value;
        }
        continue;
      }
      if (!skip_scalar()) return false;
      want = Want::after;
    } else if (want == Want::key) {
      skip_ws();
      if (pos_ >= text_.size()) return end_of_input();
      if (text_[pos_] != '"') return syntax("expected a member name");
      if (!parse_string(nullptr)) return false;
      skip_ws();
      if (pos_ >= text_.size()) return end_of_input();
      if (text_[pos_] != ':') return syntax("expected `:`");
      ++pos_;
      want = Want::value;
    } else {
      // Tested before more text is looked at, so the position stays right behind the value and
      // what follows is left to the caller.
      if (open.empty()) return true;
      skip_ws();
      if (pos_ >= text_.size()) return end_of_input();
      const char c = text_[pos_];
      if (c == open.back()) {
        ++pos_;
        open.pop_back();
        continue;
      }
      if (c != ',') return syntax(open.back() == '}' ? "expected `,` or `}`" : "expected `,` or `]`");
      ++pos_;
      skip_ws();
      if (pos_ < text_.size() && text_[pos_] == open.back()) return syntax("trailing comma");
      // The innermost bracket tells whether a name or a bare value follows the comma.
      want = open.back() == '}' ? Want::key : Want::value;
    }
  }
}

// --- records ---

bool Reader::read_whole(const RecordSpec& spec, void* record) {
  if (!read_record(spec, record)) return false;
  // Only blanks may follow the record.
  skip_ws();
  if (pos_ < text_.size()) return fail_at(pos_, "trailing characters");
  return true;
}

bool Reader::read_record(const RecordSpec& spec, void* record) {
  switch (peek()) {
    case Token::object:
      return read_object_form(spec, record);
    case Token::array:
      return read_array_form(spec, record);
    default:
      return invalid_type(fmt::format("struct {}", spec.name));
  }
}

bool Reader::read_member(const RecordSpec& spec, std::size_t index, void* record) {
  const MemberSpec& m = spec.members[index];
  // Saved and put back around the read, so a fault in a nested record names the inner member and a
  // later one names the outer again.
  const Context outer = context_;
  context_ = {&spec, m.name};
  bool ok;
  // A member without a read function must still hold well-formed JSON, but its value is dropped.
  if (m.read == nullptr) {
    ok = skip_value();
  } else if (m.kind == Kind::optional && peek() == Token::null) {
    ok = parse_literal("null");
  } else {
    ok = m.read(*this, record);
  }
  context_ = outer;
  return ok;
}

// Runs once the closing bracket is consumed, so `pos_ - 1` is that bracket. Only required members
// are reported; others may be absent and leave the record as it was.
bool Reader::settle_absent(const RecordSpec& spec, std::uint64_t seen, void*) {
  for (std::size_t i = 0; i < spec.members.size(); ++i) {
    if ((seen >> i & 1) == 0 && spec.members[i].kind == Kind::required) {
      return fail_at(pos_ - 1, fmt::format("missing member `{}` in struct {}", spec.members[i].name, spec.name));
    }
  }
  return true;
}

bool Reader::read_object_form(const RecordSpec& spec, void* record) {
  // `seen` is a bit set: records have far fewer than 64 members.
  if (!enter()) return false;
  std::uint64_t seen = 0;
  skip_ws();
  if (pos_ < text_.size() && text_[pos_] == '}') {
    ++pos_;
  } else {
    for (;;) {
      skip_ws();
      if (pos_ >= text_.size()) return end_of_input();
      if (text_[pos_] != '"') return syntax("expected a member name");
      // Kept so that a duplicate is reported at its name rather than after the colon.
      const std::size_t key_pos = pos_;
      // Nested records reuse this buffer, so the name must be looked up before the member is read
      // and not used afterwards.
      key_.clear();
      if (!parse_string(&key_)) return false;
      skip_ws();
      if (pos_ >= text_.size()) return end_of_input();
      if (text_[pos_] != ':') return syntax("expected `:`");
      ++pos_;
      std::size_t index = 0;
      while (index < spec.members.size() && spec.members[index].name != key_) ++index;
      if (index < spec.members.size()) {
        // Only members in the spec are checked for repeats; an unknown name may occur again and is
        // skipped each time.
        if (seen >> index & 1) {
          return fail_at(key_pos,
                         fmt::format("duplicate member `{}` in struct {}", spec.members[index].name, spec.name));
        }
        seen |= std::uint64_t{1} << index;
        if (!read_member(spec, index, record)) return false;
      } else if (!skip_value()) {
        return false;
      }
      skip_ws();
      if (pos_ >= text_.size()) return end_of_input();
      if (text_[pos_] == '}') {
        ++pos_;
        break;
      }
      if (text_[pos_] != ',') return syntax("expected `,` or `}`");
      ++pos_;
      skip_ws();
      if (pos_ < text_.size() && text_[pos_] == '}') return syntax("trailing comma");
    }
  }
  // Matches enter() for both the empty and the filled object.
  --depth_;
  return settle_absent(spec, seen, record);
}

// The element at index i belongs to the spec's member i, so the order of members in a spec is part
// of the format.
bool Reader::read_array_form(const RecordSpec& spec, void* record) {
  if (!enter()) return false;
  std::uint64_t seen = 0;
  std::size_t count = 0;
  for (bool first = true, more = true;;) {
    if (!list_next(first, more)) return false;
    if (!more) break;
    // list_next has already moved to the surplus element, so the fault points at it.
    if (count == spec.members.size()) return fail_at(pos_, "trailing characters");
    if (!read_member(spec, count, record)) return false;
    seen |= std::uint64_t{1} << count;
    ++count;
  }
  // Too short an array is reported by its length before any single member is named. With a minimum
  // of 2 and three members, `[5]` gives "invalid length 1, expected struct ... with 3 elements".
  if (count < spec.positional_min) {
    return fail_at(pos_ - 1, fmt::format("invalid length {}, expected {}", count, elements_text(spec)));
  }
  return settle_absent(spec, seen, record);
}

// --- values ---

bool Reader::begin_list() {
  if (peek() != Token::array) return invalid_type("an array");
  return enter();
}

// Called before each element, with `first` true at the start. When `more` comes back true the
// caller must read one value; when false, the closing bracket is consumed and the depth lowered.
// The result itself is false only for a fault.
bool Reader::list_next(bool& first, bool& more) {
  skip_ws();
  if (pos_ >= text_.size()) return end_of_input();
  const char c = text_[pos_];
  if (c == ']') {
    ++pos_;
    --depth_;
    more = false;
    return true;
  }
  if (!first) {
    if (c != ',') return syntax("expected `,` or `]`");
    ++pos_;
    skip_ws();
    if (pos_ < text_.size() && text_[pos_] == ']') return syntax("trailing comma");
  }
  first = false;
  more = true;
  return true;
}

bool Reader::read_string(std::string& out) {
  if (peek() != Token::string) return invalid_type("a string");
  // parse_string appends, so old content has to go first.
  out.clear();
  return parse_string(&out);
}

bool Reader::read_bool(bool& out) {
  if (peek() != Token::boolean) return invalid_type("a boolean");
  // Set from the first letter before the word is checked, so `out` may have changed even when the
  // read fails.
  out = text_[pos_] == 't';
  return parse_literal(out ? "true" : "false");
}

// The caller gives the largest value allowed and the type's name for the message, so one method
// serves any unsigned width up to 64 bits.
bool Reader::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
  if (peek() != Token::number) return invalid_type(expected);
  const std::size_t start = pos_;
  Number n;
  if (!parse_number(n)) return false;
  // This also catches integers beyond 64 bits, which are then reported as floating point.
  if (!n.integral) {
    return fail_at(start, fmt::format("invalid type: floating point number, expected {}{}", expected, where()));
  }
  // `-0` is accepted as 0; any other negative number is refused.
  if ((n.negative && n.magnitude != 0) || n.magnitude > max) return invalid_value(n, expected);
  out = n.magnitude;
  return true;
}

bool Reader::read_signed(std::int64_t& out) {
  if (peek() != Token::number) return invalid_type("i64");
  const std::size_t start = pos_;
  Number n;
  if (!parse_number(n)) return false;
  if (!n.integral) {
    return fail_at(start, fmt::format("invalid type: floating point number, expected i64{}", where()));
  }
  // Only the upper end needs a test here, as parse_number does not call a number below the
  // smallest i64 integral.
  if (!n.negative && n.magnitude > static_cast<std::uint64_t>(INT64_MAX)) return invalid_value(n, "i64");
  // Modular conversion: -(2^63) lands exactly on the smallest i64.
  out = n.negative ? static_cast<std::int64_t>(0 - n.magnitude) : static_cast<std::int64_t>(n.magnitude);
  return true;
}

bool Reader::read_double(double& out) {
  if (peek() != Token::number) return invalid_type("f64");
  const std::size_t start = pos_;
  Number n;
  if (!parse_number(n)) return false;
  // strtod needs a terminated string, and n.text is a view into the middle of the document.
  const std::string digits(n.text);
  // strtod sets errno on a range error but does not clear it, so an older error would be mistaken
  // for its own.
  errno = 0;
  const double v = std::strtod(digits.c_str(), nullptr);
  // A number too close to zero may also set ERANGE, but its result is finite and is kept. `1e999`
  // becomes infinite and is refused.
  if (errno == ERANGE && std::isinf(v)) return fail_at(start, fmt::format("number out of range{}", where()));
  out = v;
  return true;
}

// --- entry points ---

std::optional<std::string> read_document(std::string_view text, const RecordSpec& spec, void* record) {
  Reader reader(text);
  // No value means success; otherwise the caller gets the fault's text with its line and column.
  if (reader.read_whole(spec, record)) return std::nullopt;
  return reader.fault();
}

}  // namespace hub::json
