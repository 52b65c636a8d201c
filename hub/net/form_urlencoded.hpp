#pragma once

// The hub's one writer of application/x-www-form-urlencoded text, as browsers write it (the
// WHATWG URL standard's serializer). Reading such text is the rule the programs share
// (common/form_urlencoded.hpp).
//
// Written: ASCII letters and digits and "*-._" kept, space as "+", every other byte as "%" and
// two upper-case hex digits. The cloud's queries are specified so, and a router's forms are what
// its own web pages send. Decoders that follow RFC 3986 read both of the characters the two rules
// differ on as themselves: "*" (a sub-delimiter, allowed in a query) and "%7E" (the unreserved
// "~", escaped).

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace hub {

std::string form_urlencode(std::string_view text);

// A form of the fields, in the order given: name=value pairs joined by "&".
std::string form_urlencoded(std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

}  // namespace hub
