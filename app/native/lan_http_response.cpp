#include "app/native/lan_http_response.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "app/native/whatwg_encoding.hpp"

namespace app::native {
namespace {

namespace http = boost::beast::http;

// A response header value is kept only when it is tab and visible ASCII.
bool visible_ascii(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c <= 0x7E);
  });
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

}  // namespace

void prepare_lan_response_parser(LanResponseParser& parser, bool head_request) {
  parser.header_limit(lan_response_head_cap);
  parser.body_limit(lan_response_body_cap);
  if (head_request) parser.skip(true);
}

bool is_interim_status(unsigned status) {
  return status >= 100 && status < 200 && status != 101;
}

nlohmann::ordered_json lan_http_answer(const LanResponse& response) {
  nlohmann::ordered_json headers = nlohmann::ordered_json::object();
  for (const auto& field : response.base()) {
    const std::string_view value(field.value().data(), field.value().size());
    if (!visible_ascii(value)) continue;
    headers[lower_ascii(std::string_view(field.name_string().data(), field.name_string().size()))] = std::string(value);
  }
  std::string label = "utf-8";
  if (auto it = response.find(http::field::content_type); it != response.end()) {
    const std::string_view value(it->value().data(), it->value().size());
    if (visible_ascii(value)) {
      if (auto charset = charset_of_content_type(value)) label = *charset;
    }
  }
  const auto encoding = encoding_for_label(label).value_or("UTF-8");
  // status, body, headers: in that order where the answer keeps its members' order.
  nlohmann::ordered_json answer;
  answer["status"] = response.result_int();
  answer["body"] = decode_with_bom(response.body(), encoding);
  answer["headers"] = std::move(headers);
  return answer;
}

}  // namespace app::native
