#pragma once

// The hub's one writer and one reader of application/x-www-form-urlencoded text, as browsers
// write and read it (the WHATWG URL standard's serializer and parser).
//
// Written: ASCII letters and digits and "*-._" kept, space as "+", every other byte as "%" and
// two upper-case hex digits. The cloud's queries are specified so, and a router's forms are what
// its own web pages send. Decoders that follow RFC 3986 read both of the characters the two rules
// differ on as themselves: "*" (a sub-delimiter, allowed in a query) and "%7E" (the unreserved
// "~", escaped).
//
// Read (a sensor's webhook query, the URLs a sensor carries): pairs split at "&", name and value
// at the first "=", "+" as a space, valid percent escapes decoded and invalid ones kept as
// written, and the bytes read as UTF-8 with every invalid sequence replaced by U+FFFD.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hub {

std::string form_urlencode(std::string_view text);

// A form of the fields, in the order given: name=value pairs joined by "&".
std::string form_urlencoded(std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

std::string form_urldecode(std::string_view text);

// Every non-empty piece between "&", in order; a piece without "=" has an empty value.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view text);

}  // namespace hub
