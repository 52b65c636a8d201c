// Fuzz target: any bytes a LAN device can answer the desktop app's LAN HTTP proxy with, read as
// the proxy reads them (interim answers passed over, the caps on head and body, no body after
// the head of an answer to HEAD), and the answer the page then gets.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <nlohmann/json.hpp>

#include "app/native/lan_http_response.hpp"
#include "common/utf8_text.hpp"

namespace {

namespace http = boost::beast::http;
using app::native::LanResponseParser;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// Feeds the parser until its head (or, with `whole`, the whole answer) is read; the end of the
// bytes is the device closing the connection. False when that part cannot be read.
bool feed(LanResponseParser& parser, std::string_view& rest, bool whole) {
  const auto ready = [&] { return whole ? parser.is_done() : parser.is_header_done(); };
  boost::beast::error_code ec;
  while (!ready()) {
    if (rest.empty()) {
      if (!parser.got_some()) return false;  // closed before an answer began, as the read reports it
      parser.put_eof(ec);
      return !ec && ready();
    }
    const std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
    rest.remove_prefix(used);
    if (ec == http::error::need_more) {
      if (used == 0 && !rest.empty()) return false;  // cannot happen: the parser holds no bytes of its own
      ec = {};
      continue;
    }
    if (ec) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says whether the request was a HEAD; the rest is what the device sent.
  const bool head_request = (data[0] & 1) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::optional<LanResponseParser> parser;
  while (true) {
    parser.emplace();
    app::native::prepare_lan_response_parser(*parser, head_request);
    if (!feed(*parser, rest, false)) return 0;  // "error sending request"
    if (!app::native::is_interim_status(parser->get().result_int())) break;
  }
  if (!feed(*parser, rest, true)) return 0;  // "error decoding response body"

  const auto& response = parser->get();
  require(response.body().size() <= app::native::lan_response_body_cap);
  if (head_request) require(response.body().empty());
  const auto answer = app::native::lan_http_answer(response);

  const unsigned status = answer["status"].get<unsigned>();
  require(status <= 999 && !app::native::is_interim_status(status));
  require(common::is_valid_utf8(answer["body"].get_ref<const std::string&>()));
  // Each header the page sees is the last value of its name (in any case) made only of tab and
  // visible ASCII.
  std::map<std::string, std::string> expected;
  for (const auto& field : response.base()) {
    const std::string_view value(field.value().data(), field.value().size());
    if (!std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); })) {
      continue;
    }
    std::string name(field.name_string().data(), field.name_string().size());
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    expected[name] = std::string(value);
  }
  require(answer["headers"].size() == expected.size());
  for (const auto& [name, value] : expected) {
    require(answer["headers"].contains(name) && answer["headers"][name] == value);
  }
  // What the page receives: the strict writer throws on text that is not UTF-8.
  (void)answer.dump();
  return 0;
}
