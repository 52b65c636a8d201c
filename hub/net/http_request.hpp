#pragma once

// The request the hub's HTTP clients (LAN devices, the cloud) send: one request per connection.

#include <string>
#include <string_view>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "hub/net/url_target.hpp"

namespace hub {

using HttpClientRequest = boost::beast::http::request<boost::beast::http::string_body>;

// The request line for `method` (any token, not only the known verbs) on `target`, with Host, the
// hub's User-Agent and Connection: close.
HttpClientRequest start_client_request(std::string_view method, const UrlTarget& target);

// The body with its length, when there is one or the method always sends one (POST, PUT).
void put_client_body(HttpClientRequest& msg, const std::string& body);

}  // namespace hub
