/*
 * Downloads one file by walking redirects by hand. Each pass of the loop checks the address, sends
 * one capped request, and either returns the answer or resolves the Location header into the next
 * pass's address. A failure is the client's own or one built here.
 */
#include "hub/cloud/release_fetch.hpp"

#include <utility>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace hub {
namespace urls = boost::urls;

namespace {

CloudHttpFailure refused(std::string message) {
  return CloudHttpFailure{std::move(message), false, std::nullopt};
}

bool is_https(const urls::url_view& u) {
  return u.scheme_id() == urls::scheme::https && u.has_authority() && !u.host().empty();
}

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

boost::asio::awaitable<std::expected<ReleaseFetch, CloudHttpFailure>> fetch_release_file(
    const CloudHttpClient& client, std::string url, std::size_t cap,
    std::optional<std::chrono::milliseconds> time_limit) {
  // `hop` counts the redirects already followed: with a limit of 10 there are at most 11 requests,
  // and a redirect in the eleventh answer fails.
  for (int hop = 0;; ++hop) {
    const auto parsed = urls::parse_uri(url);
    if (!parsed || !is_https(*parsed)) co_return std::unexpected(refused("the address is not an https address"));

    CloudHttpRequest request;
    request.url = url;
    auto answer = co_await send_capped(client, std::move(request), cap, time_limit);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    if (!is_redirect(answer->status)) co_return ReleaseFetch{std::move(url), std::move(*answer)};

    if (hop >= release_redirect_limit) co_return std::unexpected(refused("too many redirects"));
    const auto location = answer->header("Location");
    if (!location) co_return std::unexpected(refused("a redirect without a location"));
    const auto reference = urls::parse_uri_reference(*location);
    if (!reference) co_return std::unexpected(refused("a redirect to an address that is not valid"));
    urls::url next;
    // A relative Location is allowed: "/b/app" keeps the scheme and host of the address that
    // answered.
    if (!urls::resolve(*parsed, *reference, next)) {
      co_return std::unexpected(refused("a redirect to an address that is not valid"));
    }
    next.remove_fragment();
    if (!is_https(next)) co_return std::unexpected(refused("a redirect to an address that is not https"));
    // `parsed` is a view into `url`, so `url` may change only now that `next` holds its own text.
    url = std::string(next.buffer());
  }
}

}  // namespace hub
