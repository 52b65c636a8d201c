/*
 * Sends one HTTP request to the cloud, plain or over TLS, and reads the whole answer under a size
 * cap and a single deadline. CloudHttpClient::send goes through send_capped, which parses the
 * address, connects, sets up the host check and handshake where TLS is used, and leaves the
 * writing and reading to exchange. The TLS context is made once per client state, on first need or
 * at creation. The trusted roots are shared by the whole process and attached to each connection
 * before its handshake.
 */
#include "hub/cloud/cloud_http.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/url/scheme.hpp>

#include "hub/cloud/cloud_http_capped.hpp"
#include "hub/core/tcp_connect.hpp"
#include "hub/core/text.hpp"
#include "hub/core/use_tuple.hpp"
#include "hub/net/http_request.hpp"

namespace hub {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace urls = boost::urls;

namespace {

// Bounds the header alone; the body has its own cap, given by the caller.
constexpr std::uint32_t header_limit = 65'536;

// The stream's deadline shows up as a timeout error at whichever step was running, so every step
// reports it with the same sentence.
std::string io_error(const boost::system::error_code& ec, std::string_view doing) {
  if (ec == beast::error::timeout) return "the cloud did not answer in time";
  return fmt::format("{} failed ({})", doing, ec.message());
}

http::request<http::string_body> build_message(const CloudHttpRequest& request, const CloudTarget& target) {
  auto msg = start_client_request(request.method, target);
  // set replaces a field of the same name, so the caller's header wins over one already in the
  // message, and the last of two equal names stays.
  for (const auto& [name, value] : request.headers) msg.set(name, value);
  put_client_body(msg, request.body);
  return msg;
}

// For failures that have nothing to do with size: the too-large mark stays false and no declared
// length is given.
CloudHttpFailure failure(std::string message) {
  return CloudHttpFailure{std::move(message), false, std::nullopt};
}

// Works on the plain and the TLS stream alike. The message is taken by reference and must stay
// alive until the write is done; send_capped keeps it in its own frame.
template <class Stream>
asio::awaitable<std::expected<CloudHttpResponse, CloudHttpFailure>> exchange(Stream& stream,
                                                                             http::request<http::string_body>& msg,
                                                                             std::size_t cap) {
  if (auto [ec, n] = co_await http::async_write(stream, msg, use_tuple); ec) {
    co_return std::unexpected(failure(io_error(ec, "sending the request")));
  }
  const auto too_large = [cap](const boost::optional<std::uint64_t>& declared) {
    return CloudHttpFailure{fmt::format("the answer is larger than {} bytes", cap), true,
                            declared ? std::optional<std::uint64_t>(*declared) : std::nullopt};
  };
  // One buffer serves both reads, because reading the header may already pull in the first bytes
  // of the body.
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.header_limit(header_limit);
  parser.body_limit(cap);
  // The header first: an answer that declares more than the cap is refused before its body.
  if (auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, use_tuple); ec) {
    // The parser may itself refuse a declared length while it reads the header, so this case is
    // told apart from a broken connection here too.
    if (ec == http::error::body_limit) co_return std::unexpected(too_large(parser.content_length()));
    if (ec == http::error::header_limit) co_return std::unexpected(failure("the answer's header is too large"));
    co_return std::unexpected(failure(io_error(ec, "reading the answer")));
  }
  // A length equal to the cap passes: with a cap of 100, a declared 100 is read and 101 is
  // refused.
  if (const auto declared = parser.content_length(); declared && *declared > cap) {
    co_return std::unexpected(too_large(declared));
  }
  if (auto [ec, n] = co_await http::async_read(stream, buffer, parser, use_tuple); ec) {
    // An answer that declared too much was refused above, so the limit is met here only by one
    // without a declared length, such as a chunked one. Hence no size is reported.
    if (ec == http::error::body_limit) co_return std::unexpected(too_large(boost::none));
    co_return std::unexpected(failure(io_error(ec, "reading the answer")));
  }
  auto message = parser.release();
  CloudHttpResponse response;
  response.status = message.result_int();
  // Repeated fields stay separate entries in the order they came.
  for (const auto& field : message) response.headers.emplace_back(field.name_string(), field.value());
  response.body = std::move(message.body());
  co_return response;
}

// The system's trusted roots, one store for the whole process, made at the first connection that
// needs it: parsing a whole CA bundle takes tens of milliseconds and a megabyte or two, which the
// start of the hub must not wait for. The hashed folder is read lazily, a certificate at a time as
// a chain needs it; the bundle file only when SSL_CERT_FILE names one or no folder exists. Keyed
// by the two places, since the environment may name others.
X509_STORE* shared_trust_store() {
  struct Stores {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, X509_STORE*> by_place;
    // Frees the reference the map holds on each store; connections hold their own.
    ~Stores() {
      for (auto& [place, store] : by_place) X509_STORE_free(store);
    }
  };
  static Stores stores;
  const char* file_env = std::getenv(X509_get_default_cert_file_env());
  const char* dir_env = std::getenv(X509_get_default_cert_dir_env());
  const std::string file = file_env != nullptr ? file_env : X509_get_default_cert_file();
  const std::string dir = dir_env != nullptr ? dir_env : X509_get_default_cert_dir();
  // Held through the loading as well, so two first connections at once cannot build the same store
  // twice.
  const std::lock_guard lock(stores.mutex);
  // A new key starts as null, which means not built yet. If the store cannot be made, the null
  // stays and the next call tries again.
  auto& store = stores.by_place[{file, dir}];
  if (store == nullptr) {
    store = X509_STORE_new();
    if (store == nullptr) return nullptr;
    std::error_code ec;
    const bool has_dir = !dir.empty() && std::filesystem::is_directory(dir, ec);
    if (has_dir) X509_STORE_load_path(store, dir.c_str());
    if (file_env != nullptr || !has_dir) X509_STORE_load_file(store, file.c_str());
    ERR_clear_error();  // a missing place is no failure: a peer then simply fails verification
  }
  // The caller gets a reference of its own and must release it or hand it on; the map's stays
  // behind for later connections.
  X509_STORE_up_ref(store);
  return store;
}

}  // namespace

// Ignores ASCII case and returns the first match. The view points into this response and is valid
// only as long as its headers are.
std::optional<std::string_view> CloudHttpResponse::header(std::string_view name) const {
  for (const auto& [n, value] : headers) {
    if (ascii_iequal(n, name)) return std::string_view(value);
  }
  return std::nullopt;
}

std::optional<CloudTarget> parse_cloud_target(std::string_view url) {
  static constexpr urls::scheme cloud_schemes[] = {urls::scheme::http, urls::scheme::https, urls::scheme::ws,
                                                   urls::scheme::wss};
  return parse_url_target(url, {cloud_schemes, true});
}

std::expected<std::shared_ptr<asio::ssl::context>, std::string> make_cloud_tls_context() {
  std::shared_ptr<asio::ssl::context> tls;
  // The context's constructor reports failure by throwing; it is turned into an error value here,
  // like the failures below.
  try {
    tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  } catch (const boost::system::system_error& e) {
    return std::unexpected(fmt::format("cannot set up TLS for the cloud ({})", e.code().message()));
  }
  // The trusted roots are handed to each connection (expect_cloud_peer), so that nothing is read
  // from the certificate places before the first connection needs them.
  boost::system::error_code ec;
  // Without this a client handshake would succeed even when the server's certificate cannot be
  // verified.
  tls->set_verify_mode(asio::ssl::verify_peer, ec);
  if (ec) return std::unexpected(fmt::format("cannot set up TLS for the cloud ({})", ec.message()));
  return tls;
}

// Has to run before the handshake: the host name goes out in the client's first message, and the
// roots and expected host are used while the server's certificate is checked.
bool expect_cloud_peer(ssl_st* connection, const std::string& host, bool host_is_name) {
  X509_STORE* roots = shared_trust_store();
  if (roots == nullptr) return false;
  // Sets the roots for this connection alone and leaves the shared context untouched. From here
  // the connection owns the reference, so the returns below have nothing to free.
  SSL_set0_verify_cert_store(connection, roots);  // takes the reference
  if (host_is_name) {
    // Lets a server with several hosts pick the right certificate. This extension carries names
    // only, so an address skips it.
    if (SSL_set_tlsext_host_name(connection, host.c_str()) != 1) return false;
    return SSL_set1_host(connection, host.c_str()) == 1;
  }
  // An address is checked against the certificate's IP entries.
  return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(connection), host.c_str()) == 1;
}

// Uses the client's own cap and timeout and keeps only the failure's text; a caller who needs the
// too-large mark or the declared length calls send_capped.
asio::awaitable<std::expected<CloudHttpResponse, std::string>> CloudHttpClient::send(CloudHttpRequest request) const {
  auto answer = co_await send_capped(*this, std::move(request), cap_);
  if (!answer) co_return std::unexpected(std::move(answer.error().message));
  co_return std::move(*answer);
}

asio::awaitable<std::expected<CloudHttpResponse, CloudHttpFailure>> send_capped(
    const CloudHttpClient& client, CloudHttpRequest request, std::size_t cap,
    std::optional<std::chrono::milliseconds> time_limit) {
  // The context is fetched before the address is looked at, so a client whose TLS cannot be set up
  // fails for plain http as well.
  const auto tls = client.tls();
  if (!tls) co_return std::unexpected(failure("the cloud HTTP client is not set up"));
  // One fixed point in time bounds connecting, handshake, sending and reading together. With a
  // limit of 10 s, a connect that takes 4 s leaves 6 s for the rest.
  const auto deadline = std::chrono::steady_clock::now() + time_limit.value_or(client.timeout());
  const auto target = parse_cloud_target(request.url);
  if (!target) co_return std::unexpected(failure("the cloud address is not valid"));
  auto msg = build_message(request, *target);

  auto socket = co_await connect_tcp_before(target->host, target->port, deadline);
  if (!socket) {
    const auto& e = socket.error();
    if (e.timed_out) co_return std::unexpected(failure("the cloud did not answer in time"));
    co_return std::unexpected(failure(e.resolving
                                          ? fmt::format("the cloud's name could not be resolved ({})", e.ec.message())
                                          : fmt::format("could not connect to the cloud ({})", e.ec.message())));
  }

  if (!target->tls) {
    // The connection carries this one exchange and closes when the stream goes out of scope.
    beast::tcp_stream stream(std::move(*socket));
    stream.expires_at(deadline);
    auto answer = co_await exchange(stream, msg, cap);
    co_return answer;
  }

  beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(*socket)), *tls);
  if (!expect_cloud_peer(stream.native_handle(), target->host, target->host_is_name)) {
    co_return std::unexpected(failure("the secure connection could not be set up (the host cannot be checked)"));
  }
  // The deadline sits on the TCP layer under TLS, so it covers the handshake and everything read
  // or written through the TLS stream.
  beast::get_lowest_layer(stream).expires_at(deadline);
  if (auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::client, use_tuple); ec) {
    if (ec == beast::error::timeout) co_return std::unexpected(failure("the cloud did not answer in time"));
    co_return std::unexpected(failure(fmt::format("the secure connection could not be set up ({})", ec.message())));
  }
  auto answer = co_await exchange(stream, msg, cap);
  co_return answer;
}

// A once_flag can be neither copied nor moved, so this state sits behind a shared pointer and the
// client itself stays movable.
struct CloudHttpClient::Tls {
  std::once_flag made;
  std::shared_ptr<asio::ssl::context> context;
  std::string error;  // why `context` is null, once made
};

std::expected<void, std::string> CloudHttpClient::set_up_tls() const {
  if (!tls_) return std::unexpected(std::string("the cloud HTTP client is not set up"));
  // Callers that arrive together wait for the first one. A failed setup also counts as done: its
  // text is kept and returned to later callers, and it is not tried again.
  std::call_once(tls_->made, [&tls = *tls_] {
    auto made = make_cloud_tls_context();
    if (made) {
      tls.context = std::move(*made);
    } else {
      tls.error = std::move(made.error());
    }
  });
  if (!tls_->context) return std::unexpected(tls_->error);
  return {};
}

// Gives null on failure and drops the reason; set_up_tls returns the text.
std::shared_ptr<asio::ssl::context> CloudHttpClient::tls() const {
  if (!set_up_tls()) return nullptr;
  return tls_->context;
}

std::expected<CloudHttpClient, std::string> make_cloud_http_client(std::chrono::milliseconds timeout,
                                                                   std::size_t max_answer_bytes) {
  CloudHttpClient client = make_deferred_cloud_http_client(timeout, max_answer_bytes);
  // Setting up TLS now reports a failure to the maker of the client instead of at its first
  // request.
  if (auto made = client.set_up_tls(); !made) return std::unexpected(std::move(made.error()));
  return client;
}

// Cannot fail over TLS: the context is made by the first call that needs it, which then bears the
// cost and any error.
CloudHttpClient make_deferred_cloud_http_client(std::chrono::milliseconds timeout, std::size_t max_answer_bytes) {
  return CloudHttpClient(timeout, max_answer_bytes, std::make_shared<CloudHttpClient::Tls>());
}

// The error text serves as the refusal message in post_report_batch; a 404 gives "REFUSED by the
// cloud: HTTP 404" followed by the device id.
std::expected<void, std::string> cloud_status_ok(std::uint16_t status, std::string_view device_id) {
  if (status >= 200 && status <= 299) return {};
  return std::unexpected(fmt::format("REFUSED by the cloud: HTTP {} (device {})", status, device_id));
}

}  // namespace hub
