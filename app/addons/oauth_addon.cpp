#include "app/addons/oauth_addon.hpp"

#include <fmt/format.h>

#include <fmt/ranges.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <list>
#include <map>
#include <mutex>
#include <random>

#include "app/addons/app_addons.hpp"
#include "app/base/app_log.hpp"
#include "common/form_urlencoded.hpp"

namespace app {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

constexpr std::string_view url_event = "oauth://url";
// Where the page posts the address it was opened at.
constexpr std::string_view report_path = "/__ovik_oauth/url";
// A browser sends its request as soon as it connects; a connection that sends no head in this
// time is closed, and a request that does gets as long again for its body.
constexpr auto head_limit = std::chrono::seconds(5);
constexpr std::size_t body_cap = 16 * 1024;
// Connections served at once; past it, the one open longest is closed for the newcomer.
constexpr std::size_t connection_cap = 32;

// A script string that cannot end the script element it stands in.
std::string js_string(std::string_view text) {
  auto json = nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string out;
  for (char c : json) out += c == '<' ? std::string("\\u003c") : std::string(1, c);
  return out;
}

std::string fresh_nonce() {
  std::random_device random;
  return fmt::format("{:08x}{:08x}", random(), random());
}

// One listener: open from `start` until the attempt's redirect came back or it was cancelled.
struct Listener {
  // Its own strand: the accept loop, its connections and a cancel from the window's thread take
  // turns on it.
  explicit Listener(asio::io_context& io) : acceptor(asio::make_strand(io)) {}
  tcp::acceptor acceptor;
  std::uint16_t port = 0;
  std::string response;
  std::optional<std::string> state;                    // the attempt's; none: every address goes to the page
  std::list<std::shared_ptr<beast::tcp_stream>> open;  // oldest first
};

// The first value named `name` in the form data, read as a browser reads it. A redirect's state and
// code are ASCII, so reading them as lossy UTF-8 too changes nothing.
std::optional<std::string> form_param(std::string_view form, std::string_view name) {
  for (auto& [key, value] : common::form_pairs(form)) {
    if (key == name) return std::move(value);
  }
  return std::nullopt;
}

class OauthAddon : public Addon {
 public:
  OauthAddon() : Addon("oauth") {}

  std::expected<void, std::string> initialize(const AddonHost& host) override {
    runtime_ = &host.runtime;
    app_ = host.app;
    return {};
  }

  bool handle(std::string_view command, NativeCall& call) override {
    if (command == "start") {
      call.respond(start(call));
    } else if (command == "cancel") {
      auto port = CallArgs(call).u16("port");
      if (!port) {
        call.respond(std::unexpected(port.error()));
      } else {
        close(*port);
        call.respond(nullptr);
      }
    } else {
      return false;
    }
    return true;
  }

 private:
  Answer start(const NativeCall& call) {
    const auto* args = std::get_if<nlohmann::json>(&call.args);
    const nlohmann::json* config = nullptr;
    if (args && args->is_object()) {
      if (auto it = args->find("config"); it != args->end() && it->is_object()) config = &*it;
    }
    if (!config) {
      return std::unexpected(fmt::format(
          "invalid args `config` for command `{}`: command {} missing required key config", call.name, call.name));
    }
    std::vector<std::uint16_t> ports;
    if (auto it = config->find("ports"); it != config->end() && !it->is_null()) {
      if (!it->is_array()) return std::unexpected(std::string("the listener's ports must be a list of port numbers"));
      for (const auto& p : *it) {
        if (!p.is_number_integer() || p.get<std::int64_t>() <= 0 || p.get<std::int64_t>() > 65535) {
          return std::unexpected(fmt::format("{} is not a port number", p.dump()));
        }
        ports.push_back(p.get<std::uint16_t>());
      }
    }
    std::string response;
    if (auto it = config->find("response"); it != config->end() && it->is_string()) response = it->get<std::string>();
    std::optional<std::string> state;
    if (auto it = config->find("state"); it != config->end() && !it->is_null()) {
      if (!it->is_string() || it->get<std::string>().empty()) {
        return std::unexpected(std::string("the sign-in's state must be a text"));
      }
      state = it->get<std::string>();
    }
    // No ports given: any free one.
    if (ports.empty()) ports.push_back(0);

    auto listener = std::make_shared<Listener>(runtime_->io());
    listener->response = std::move(response);
    listener->state = std::move(state);
    boost::system::error_code last;
    for (auto port : ports) {
      boost::system::error_code ec;
      listener->acceptor.open(tcp::v4(), ec);
      // The port of a listener that just closed may still hold connections winding down.
      if (!ec) listener->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
      if (!ec) listener->acceptor.bind({asio::ip::address_v4::loopback(), port}, ec);
      if (!ec) listener->acceptor.listen(asio::socket_base::max_listen_connections, ec);
      if (!ec) {
        listener->port = listener->acceptor.local_endpoint(ec).port();
        if (!ec) break;
      }
      last = ec;
      listener->acceptor.close(ec);
    }
    if (!listener->acceptor.is_open()) {
      std::vector<std::string> names;
      for (auto p : ports) names.push_back(std::to_string(p));
      return std::unexpected(fmt::format("could not listen for the sign-in on 127.0.0.1 (ports {}): {}",
                                         fmt::join(names, ", "), last.message()));
    }
    {
      std::lock_guard lock(mutex_);
      if (auto old = listeners_.find(listener->port); old != listeners_.end()) shut(old->second);
      listeners_[listener->port] = listener;
    }
    asio::co_spawn(listener->acceptor.get_executor(), serve(listener), asio::detached);
    return listener->port;
  }

  void close(std::uint16_t port) {
    std::lock_guard lock(mutex_);
    if (auto it = listeners_.find(port); it != listeners_.end()) {
      shut(it->second);
      listeners_.erase(it);
    }
  }

  static void shut(const std::shared_ptr<Listener>& listener) {
    asio::post(listener->acceptor.get_executor(), [listener] { close_all(*listener); });
  }

  // On the listener's strand: no more connections, and the open ones end.
  static void close_all(Listener& listener) {
    boost::system::error_code ec;
    listener.acceptor.close(ec);
    for (auto& stream : listener.open) stream->socket().close(ec);
    listener.open.clear();
  }

  void finished(const std::shared_ptr<Listener>& listener) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = listeners_.find(listener->port); it != listeners_.end() && it->second == listener) {
        listeners_.erase(it);
      }
    }
    close_all(*listener);
  }

  asio::awaitable<void> serve(std::shared_ptr<Listener> listener) {
    while (listener->acceptor.is_open()) {
      auto [ec, socket] = co_await listener->acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) break;
      boost::system::error_code peer_ec;
      auto peer = socket.remote_endpoint(peer_ec);
      // Only this computer's browser may hand in a redirect.
      if (peer_ec || !peer.address().is_loopback()) continue;
      // No program can hold the port shut: each connection is served on its own, and past the cap
      // the one open longest gives way.
      if (listener->open.size() >= connection_cap) {
        boost::system::error_code close_ec;
        listener->open.front()->socket().close(close_ec);
        listener->open.pop_front();
      }
      auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
      listener->open.push_back(stream);
      asio::co_spawn(listener->acceptor.get_executor(), connection(listener, stream), asio::detached);
    }
    co_return;
  }

  asio::awaitable<void> connection(std::shared_ptr<Listener> listener, std::shared_ptr<beast::tcp_stream> stream) {
    auto reported = co_await exchange(*stream, *listener);
    listener->open.remove(stream);
    if (!reported || !listener->acceptor.is_open()) co_return;
    app_->emit(url_event, *reported);
    // The attempt's own redirect ends it; without its state, the page judges and cancels.
    if (listener->state) finished(listener);
  }

  // One request: the redirect (answered with the page) or the page's report of its address. The
  // address is handed on only when it carries the attempt's state, if one was given.
  asio::awaitable<std::optional<std::string>> exchange(beast::tcp_stream& stream, const Listener& listener) {
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.body_limit(body_cap);
    stream.expires_after(head_limit);
    auto [head_ec, head_n] =
        co_await http::async_read_header(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
    (void)head_n;
    if (head_ec) co_return std::nullopt;
    stream.expires_after(head_limit);
    auto [read_ec, read_n] = co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
    (void)read_n;
    if (read_ec) co_return std::nullopt;
    const auto& request = parser.get();
    http::response<http::string_body> answer;
    answer.version(request.version());
    answer.keep_alive(false);
    answer.set(http::field::cache_control, "no-store");
    answer.set("Referrer-Policy", "no-referrer");
    std::optional<std::string> reported;
    if (request.target() == report_path) {
      const auto& body = request.body();
      std::string origin_ip = fmt::format("http://127.0.0.1:{}/", listener.port);
      std::string origin_name = fmt::format("http://localhost:{}/", listener.port);
      if (request.method() == http::verb::post && (body.starts_with(origin_ip) || body.starts_with(origin_name))) {
        if (!listener.state || oauth_redirect_param(body, "state") == listener.state) reported = body;
        answer.result(http::status::no_content);
      } else {
        answer.result(http::status::bad_request);
      }
    } else {
      auto nonce = fresh_nonce();
      answer.result(http::status::ok);
      answer.set(http::field::content_type, "text/html; charset=utf-8");
      answer.set("Content-Security-Policy",
                 fmt::format("default-src 'none'; script-src 'nonce-{}'; connect-src 'self'", nonce));
      answer.body() = oauth_redirect_page(listener.response, nonce);
    }
    answer.prepare_payload();
    stream.expires_after(head_limit);
    auto [write_ec, write_n] = co_await http::async_write(stream, answer, asio::as_tuple(asio::use_awaitable));
    (void)write_n;
    if (write_ec)
      app_log(LogLevel::warn, fmt::format("oauth: the browser did not take the answer: {}", write_ec.message()));
    boost::system::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream.socket().close(ec);
    co_return reported;
  }

  AppRuntime* runtime_ = nullptr;
  AppHandlePtr app_;
  std::mutex mutex_;
  std::map<std::uint16_t, std::shared_ptr<Listener>> listeners_;
};

}  // namespace

std::string oauth_redirect_page(std::string_view response, std::string_view nonce) {
  return fmt::format(
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>Saltwhistler</title></head>"
      "<body><p id=\"message\"></p><script nonce=\"{}\">"
      "fetch({}, {{method: 'POST', headers: {{'Content-Type': 'text/plain'}}, body: location.href}})"
      ".finally(() => {{ document.getElementById('message').textContent = {}; }});"
      "</script></body></html>",
      nonce, js_string(report_path), js_string(response));
}

std::optional<std::string> oauth_redirect_param(std::string_view url, std::string_view name) {
  const auto hash = url.find('#');
  if (hash != std::string_view::npos) {
    if (auto value = form_param(url.substr(hash + 1), name)) return value;
  }
  const auto before_fragment = url.substr(0, hash);
  const auto query = before_fragment.find('?');
  if (query == std::string_view::npos) return std::nullopt;
  return form_param(before_fragment.substr(query + 1), name);
}

std::unique_ptr<Addon> make_oauth_addon() {
  return std::make_unique<OauthAddon>();
}

}  // namespace app
