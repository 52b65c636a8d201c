/*
 * Encodes form text with Boost.URL: form_urlencoded builds the pairs and passes names and values
 * separately through form_urlencode, so an "&" or "=" inside either is escaped and can't be taken
 * for a separator.
 */
#include "hub/net/form_urlencoded.hpp"

#include <boost/url/encode.hpp>
#include <boost/url/grammar/alnum_chars.hpp>
#include <boost/url/grammar/lut_chars.hpp>

namespace hub {

namespace urls = boost::urls;

namespace {

// "+" is not in the set, so a literal plus becomes %2B and stays distinct from a space.
constexpr auto form_kept = urls::grammar::alnum_chars + urls::grammar::lut_chars("*-._");

}  // namespace

std::string form_urlencode(std::string_view text) {
  urls::encoding_opts opts;
  opts.space_as_plus = true;
  return urls::encode(text, form_kept, opts);
}

std::string form_urlencoded(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // Any earlier field left at least its "=", so out is empty only before the first.
    if (!out.empty()) out.push_back('&');
    out += form_urlencode(name);
    out.push_back('=');
    out += form_urlencode(value);
  }
  return out;
}

}  // namespace hub
