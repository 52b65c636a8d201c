/*
 * Makes one gRPC call over one HTTP/2 connection and turns its end into a decoded answer or a
 * sentence. call_before connects, starts an nghttp2 session, submits the request and drives the
 * connection twice: until the response head is there, then until the stream closes. The nghttp2
 * callbacks only record what arrived in the connection's fields; the coroutine reads those between
 * socket steps and decides the outcome. dish_call_timed races that call against a timer, and the
 * two readers pick their own message out of the answer.
 */
#include "hub/routers/dish_client.hpp"

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/url/parse.hpp>

#include "hub/core/numbers.hpp"
#include "hub/core/tcp_connect.hpp"
#include "hub/core/text.hpp"
#include "hub/core/use_tuple.hpp"
#include "hub/position/fix_accuracy.hpp"
#include "hub/routers/dish_grpc_frames.hpp"

namespace hub {
namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

// Names the HTTP/2 error code, so code 7 reads "the stream was reset (REFUSED_STREAM)".
std::string reset_text(std::uint32_t code) {
  return fmt::format("the stream was reset ({})", nghttp2_http2_strerror(code));
}

// One HTTP/2 connection carrying one request. nghttp2 only parses and builds frames; the socket
// work is ours, so the call decides when it waits and nothing outlives it.
class DishConnection {
 public:
  // Takes over a connected socket. start() must succeed before submit(), and submit() before
  // drive_dish_connection(), since the session exists only after start().
  explicit DishConnection(tcp::socket socket) : socket_(std::move(socket)) {}
  // The session keeps this object's address for its callbacks, so the object may be neither copied
  // nor, as a consequence of these two lines, moved.
  DishConnection(const DishConnection&) = delete;
  DishConnection& operator=(const DishConnection&) = delete;
  ~DishConnection() {
    // Null when start() was not called or failed.
    if (session_) nghttp2_session_del(session_);
  }

  // The client session with its default settings; the preface goes out with the first write.
  std::optional<std::string> start() {
    nghttp2_session_callbacks* callbacks = nullptr;
    if (const int rv = nghttp2_session_callbacks_new(&callbacks); rv != 0) return nghttp2_strerror(rv);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, on_header);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, on_frame_recv);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, on_data_chunk);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, on_stream_close);
    nghttp2_session_callbacks_set_error_callback2(callbacks, on_error);
    // Blanks around a value are no protocol error here: the dish's status texts are trimmed.
    nghttp2_option* options = nullptr;
    if (const int rv = nghttp2_option_new(&options); rv != 0) {
      nghttp2_session_callbacks_del(callbacks);
      return nghttp2_strerror(rv);
    }
    nghttp2_option_set_no_rfc9113_leading_and_trailing_ws_validation(options, 1);
    // The pointer to this object comes back as user_data in every callback. The session keeps its
    // own copy of the callbacks and options, so both are freed right after, whether or not the
    // creation worked.
    const int rv = nghttp2_session_client_new2(&session_, callbacks, this, options);
    nghttp2_option_del(options);
    nghttp2_session_callbacks_del(callbacks);
    if (rv != 0) {
      // Keeps the destructor from freeing a session that was not created.
      session_ = nullptr;
      return nghttp2_strerror(rv);
    }
    // A client must open with a settings frame even when it changes no setting, hence the empty
    // list.
    if (const int settings = nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0); settings != 0)
      return nghttp2_strerror(settings);
    return std::nullopt;
  }

  // The request head (not ending the stream) and the body as one data frame that ends it.
  std::optional<std::string> submit(const std::string& authority, std::string body) {
    // Kept in the object because submitting only queues the request; read_body fetches the bytes
    // later, while the connection is driven.
    body_ = std::move(body);
    // nghttp2 wants pointers to non-const but does not write through them. Without a no-copy flag
    // it copies names and values on submit, so the texts need not outlive this function.
    const auto nv = [](std::string_view name, std::string_view value) {
      return nghttp2_nv{reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                        reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
                        NGHTTP2_NV_FLAG_NONE};
    };
    // HTTP/2 requires the names starting with a colon to precede the ordinary ones, so new headers
    // belong at the end.
    const std::array headers = {nv(":method", "POST"),
                                nv(":scheme", "http"),
                                nv(":authority", authority),
                                nv(":path", dish_grpc_path),
                                nv("content-type", "application/grpc"),
                                nv("te", "trailers")};
    // Giving a data provider is what keeps the stream open after the head; without one the request
    // would end there, bodiless.
    nghttp2_data_provider provider{};
    provider.read_callback = read_body;
    const std::int32_t id = nghttp2_submit_request(session_, nullptr, headers.data(), headers.size(), &provider, this);
    if (id < 0) return nghttp2_strerror(id);
    // Set before a byte is sent, so the callbacks can tell this stream's frames from others.
    stream_id_ = id;
    return std::nullopt;
  }

  // Writes what the session has to send and feeds it what the dish sends, until `done` holds.
  // Gives the failure's text when the connection fails or ends first.
  asio::awaitable<std::optional<std::string>> drive_dish_connection(std::function<bool()> done) {
    // Each round sends everything queued, tests the condition, then reads once. Sending comes
    // before the test so that frames queued by the last input, such as the cancel for an oversized
    // answer, still go out before the loop ends.
    std::array<std::uint8_t, 16384> input;
    std::string output;
    for (;;) {
      // The session hands out its output piece by piece, and a piece is valid only until the next
      // call, so the pieces are gathered into one buffer for a single write.
      for (;;) {
        const std::uint8_t* data = nullptr;
        const auto n = nghttp2_session_mem_send(session_, &data);
        if (n < 0) co_return nghttp2_strerror(static_cast<int>(n));
        if (n == 0) break;
        output.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
      }
      if (!output.empty()) {
        auto [ec, written] = co_await asio::async_write(socket_, asio::buffer(output), use_tuple);
        if (ec) co_return failure_or(ec.message());
        output.clear();
      }
      if (done()) co_return std::nullopt;
      // The session is finished, for instance after the peer's goodbye, and would take no more
      // bytes; reading on could wait for nothing.
      if (!nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_))
        co_return failure_or("the connection was closed");
      auto [ec, n] = co_await socket_.async_read_some(asio::buffer(input), use_tuple);
      if (ec == asio::error::eof) co_return failure_or("the dish closed the connection");
      if (ec) co_return failure_or(ec.message());
      // The receiving callbacks run inside this call, on this coroutine, so the fields they fill
      // need no lock and are complete when it returns.
      const auto fed = nghttp2_session_mem_recv(session_, input.data(), n);
      if (fed < 0) co_return nghttp2_strerror(static_cast<int>(fed));
    }
  }

  // What the session judged wrong with the dish's bytes, if anything; else `fallback`.
  std::string failure_or(std::string fallback) const { return session_error_.empty() ? fallback : session_error_; }

  // The dish's bytes were not HTTP/2: no settings frame came before the failure.
  bool spoke_http2() const { return got_settings_ || session_error_.empty(); }

  // Set once the final head is complete; header fields after that are trailers.
  bool head_done = false;
  // 0 until a head gives a readable status.
  int status = 0;
  GrpcHeaders headers;
  bool trailers_arrived = false;
  GrpcHeaders trailers;
  std::string body;
  bool too_large = false;
  bool closed = false;
  // Means something only once closed is true; 0 is an orderly end.
  std::uint32_t close_code = 0;

 private:
  static DishConnection& self(void* user_data) { return *static_cast<DishConnection*>(user_data); }

  // Runs once per header field, before on_frame_recv sees the finished frame. That order is why
  // head_done is still false for all fields of the head and true for those of the trailers.
  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t namelen,
                       const std::uint8_t* value, std::size_t valuelen, std::uint8_t, void* user_data) {
    auto& c = self(user_data);
    if (frame->hd.type != NGHTTP2_HEADERS || frame->hd.stream_id != c.stream_id_) return 0;
    std::string key(reinterpret_cast<const char*>(name), namelen);
    std::string text(reinterpret_cast<const char*>(value), valuelen);
    if (c.head_done) {
      c.trailers.emplace_back(std::move(key), std::move(text));
    } else if (key == ":status") {
      // An unreadable status becomes 0, which the later comparison with 200 refuses.
      c.status = parse_integer<int>(text).value_or(0);
    } else {
      c.headers.emplace_back(std::move(key), std::move(text));
    }
    return 0;
  }

  static int on_frame_recv(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
    auto& c = self(user_data);
    if (frame->hd.type == NGHTTP2_SETTINGS) c.got_settings_ = true;
    if (frame->hd.type != NGHTTP2_HEADERS || frame->hd.stream_id != c.stream_id_) return 0;
    if (c.head_done) {
      c.trailers_arrived = true;
    } else if (c.status >= 100 && c.status < 200) {
      // An interim answer: the real head follows.
      c.status = 0;
      // Otherwise fields of the interim head would be searched for a gRPC status along with those
      // of the real one.
      c.headers.clear();
    } else {
      c.head_done = true;
    }
    return 0;
  }

  static int on_data_chunk(nghttp2_session* session, std::uint8_t, std::int32_t stream_id, const std::uint8_t* data,
                           std::size_t len, void* user_data) {
    auto& c = self(user_data);
    // Once over the limit, chunks already under way are dropped.
    if (stream_id != c.stream_id_ || c.too_large) return 0;
    // The body never grows past the limit, so the subtraction cannot wrap. With 4,194,304 bytes
    // collected the remainder is 0: the answer still stands, and one more byte makes it too large.
    if (len > dish_answer_limit - c.body.size()) {
      c.too_large = true;
      // Only queues the cancel; the next round of drive_dish_connection sends it.
      nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, stream_id, NGHTTP2_CANCEL);
      return 0;
    }
    c.body.append(reinterpret_cast<const char*>(data), len);
    return 0;
  }

  static int on_stream_close(nghttp2_session*, std::int32_t stream_id, std::uint32_t error_code, void* user_data) {
    auto& c = self(user_data);
    if (stream_id != c.stream_id_) return 0;
    c.closed = true;
    c.close_code = error_code;
    return 0;
  }

  static int on_error(nghttp2_session*, int, const char* msg, std::size_t len, void* user_data) {
    auto& c = self(user_data);
    // The first message is kept, and failure_or prefers it to the socket's own error text.
    if (c.session_error_.empty()) c.session_error_.assign(msg, len);
    return 0;
  }

  // Called while output is gathered, possibly several times: each call copies what fits and
  // body_sent_ remembers the position.
  static ssize_t read_body(nghttp2_session*, std::int32_t, std::uint8_t* buf, std::size_t length,
                           std::uint32_t* data_flags, nghttp2_data_source*, void* user_data) {
    auto& c = self(user_data);
    const std::size_t n = std::min(length, c.body_.size() - c.body_sent_);
    std::copy_n(c.body_.data() + c.body_sent_, n, buf);
    c.body_sent_ += n;
    // Ends the stream with this piece; without the flag the session would keep asking for data and
    // the dish would wait for the rest.
    if (c.body_sent_ == c.body_.size()) *data_flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  tcp::socket socket_;
  nghttp2_session* session_ = nullptr;
  // -1 matches no stream until submit() has run.
  std::int32_t stream_id_ = -1;
  std::string body_;
  std::size_t body_sent_ = 0;
  bool got_settings_ = false;
  std::string session_error_;
};

// The deadline given here bounds only the connecting; a limit on the exchange must come from
// outside, as in dish_call_timed. The client is taken by value because the coroutine still needs
// it after its caller has moved on. The checks run from the outer layer inwards, so the outermost
// failure is the one reported.
asio::awaitable<DishResult> call_before(DishClient client, DishRequestKind kind,
                                        std::chrono::steady_clock::time_point deadline) {
  const std::string authority = fmt::format("{}:{}", client.host, client.port);

  auto socket = co_await connect_tcp_before(client.host, client.port, deadline);
  if (!socket) {
    if (socket.error().ec == asio::error::connection_refused)
      co_return std::unexpected("the dish refused the connection at that address");
    co_return std::unexpected("the dish could not be reached at that address");
  }

  // Owns the socket from here on, so leaving the coroutine by any path closes the connection.
  DishConnection connection(std::move(*socket));
  if (auto failure = connection.start()) co_return std::unexpected("the dish did not speak HTTP/2: " + *failure);

  // The HTTP layer's own refusal of a host that cannot form a URI authority.
  if (const auto parsed = boost::urls::parse_authority(authority); !parsed)
    co_return std::unexpected(parsed.error().message());
  if (auto failure = connection.submit(authority, grpc_request_frame(kind)))
    co_return std::unexpected("the dish dropped the request: " + *failure);

  if (auto failure = co_await connection.drive_dish_connection(
          [&] { return connection.head_done || connection.closed || connection.too_large; })) {
    if (!connection.spoke_http2()) co_return std::unexpected("the dish did not speak HTTP/2: " + *failure);
    co_return std::unexpected("the dish dropped the request: " + *failure);
  }
  // The stream closed before a head came, so its close code is the only explanation there is.
  if (!connection.head_done) {
    co_return std::unexpected("the dish dropped the request: " + reset_text(connection.close_code));
  }
  // Comes before the gRPC status: an HTTP 503 that also carries grpc-status 14 is reported as HTTP
  // 503.
  if (connection.status != 200) co_return std::unexpected(fmt::format("the dish answered HTTP {}", connection.status));
  // A gRPC answer may carry its status in the head alone.
  if (const auto code = read_grpc_status(connection.headers); code && *code != 0)
    co_return std::unexpected(dish_grpc_error_text(*code, read_grpc_message(connection.headers)));

  if (auto failure =
          co_await connection.drive_dish_connection([&] { return connection.closed || connection.too_large; }))
    co_return std::unexpected("the dish's answer was cut short: " + *failure);
  // Must precede the close code check, or our own cancel would be reported as a reset.
  if (connection.too_large) co_return std::unexpected("the dish's answer was cut short: answer too large");
  if (connection.close_code != NGHTTP2_NO_ERROR)
    co_return std::unexpected("the dish's answer was cut short: " + reset_text(connection.close_code));

  // Looked at before the body, so a failure status wins over a broken frame. A missing or
  // unreadable status does not fail the call.
  if (connection.trailers_arrived) {
    if (const auto code = read_grpc_status(connection.trailers); code && *code != 0)
      co_return std::unexpected(dish_grpc_error_text(*code, read_grpc_message(connection.trailers)));
  }

  const auto message = check_dish_frame(connection.body);
  if (!message) co_return std::unexpected(message.error());
  auto decoded = decode_dish_response(*message);
  if (auto* failure = std::get_if<DishDecodeFailure>(&decoded)) co_return std::unexpected(dish_decode_error(*failure));
  auto& response = std::get<dish::Response>(decoded);
  // The answer itself can carry a status, even when the gRPC call succeeded.
  if (response.status && response.status->code && *response.status->code != 0)
    co_return std::unexpected(dish_grpc_error_text(*response.status->code, response.status->message.value_or("")));
  // The response is a reference into decoded, so without the move it would be copied.
  co_return std::move(response);
}

}  // namespace

DishClient starlink_client(std::string_view host, std::uint16_t port) {
  const auto trimmed = trim_unicode(host);
  return DishClient{.host = trimmed.empty() ? std::string("192.168.100.1") : std::string(trimmed),
                    .port = port == 0 ? std::uint16_t{9200} : port,
                    .call_limit = std::chrono::seconds(10)};
}

asio::awaitable<DishResult> dish_grpc_call(DishClient client, DishRequestKind kind) {
  // The latest possible time point stands for no deadline.
  co_return co_await call_before(std::move(client), kind, std::chrono::steady_clock::time_point::max());
}

asio::awaitable<DishResult> dish_call_timed(DishClient client, DishRequestKind kind) {
  // One point in time serves both connecting and the timer, so the stages share a single budget
  // instead of each getting the full limit.
  const auto deadline = std::chrono::steady_clock::now() + client.call_limit;
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  // Whichever finishes first cancels the other. A failed call counts as finished, because failures
  // are values and not exceptions, so it is returned at once without waiting for the timer.
  auto first = co_await (call_before(std::move(client), kind, deadline) || timer.async_wait(use_tuple));
  // Index 1 is the timer: the call was cancelled and its connection went with it.
  if (first.index() == 1)
    co_return std::unexpected("the dish did not answer (timed out) — is 192.168.100.1 routed from the hub's network?");
  co_return std::get<0>(std::move(first));
}

asio::awaitable<std::expected<dish::DishGetStatusResponse, std::string>> read_dish_status(DishClient client) {
  auto answer = co_await dish_call_timed(std::move(client), DishRequestKind::get_status);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  auto* status = std::get_if<dish::DishGetStatusResponse>(&answer->kind);
  // A well-formed answer of another kind, or an empty one, ends here.
  if (!status) co_return std::unexpected("the dish answered, but not with its status");
  co_return std::move(*status);
}

asio::awaitable<std::expected<std::optional<NmeaFix>, std::string>> read_dish_location(DishClient client) {
  auto answer = co_await dish_call_timed(std::move(client), DishRequestKind::get_location);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  const auto* location = std::get_if<dish::GetLocationResponse>(&answer->kind);
  if (!location) co_return std::unexpected("the dish answered, but not with its position");
  // An empty fix is still a success: the dish answered but has no usable position.
  co_return dish_location_fix(*location);
}

std::optional<NmeaFix> dish_location_fix(const dish::GetLocationResponse& answer) {
  if (!answer.lla || !answer.lla->lat || !answer.lla->lon) return std::nullopt;
  const double lat = *answer.lla->lat;
  const double lon = *answer.lla->lon;
  // The finite test is needed because every comparison with NaN is false, so the range tests alone
  // would let it pass. The bounds themselves are valid: latitude 90 with longitude -180 is kept.
  if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90 || std::fabs(lon) > 180) return std::nullopt;
  // Both must be zero; 0, 12.5 is an ordinary point on the equator.
  if (lat == 0 && lon == 0) return std::nullopt;
  NmeaFix fix;
  fix.lat = lat;
  fix.lon = lon;
  fix.acc = reported_accuracy(answer.sigma_m);
  return fix;
}

}  // namespace hub
