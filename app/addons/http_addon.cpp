/*
 * Carries out the page's HTTP requests in steps tied together by resource ids. `fetch` checks the
 * arguments and stores a prepared request, `fetch_send` runs it on the run time and stores the
 * body, and `fetch_read_body` hands that body over. The request and the body have different ids,
 * and the second comes with the answer to the send. `fetch_cancel` works on the first id and
 * `fetch_cancel_body` is meant for the second. Handlers and running requests share the resource
 * table.
 */
#include "app/addons/http_addon.hpp"

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <cctype>
#include <chrono>

#include "app/addons/app_addons.hpp"
#include "app/addons/resource_table.hpp"
#include "app/base/https_get.hpp"

namespace app {
namespace {

using json = nlohmann::json;

constexpr auto request_limit = std::chrono::minutes(5);

// A request between `fetch` and the end of its send. It stays in the table while it runs, so that
// `fetch_cancel` can find `cancel` by the same id. `sent` lets only one send through.
struct PreparedFetch : Resource {
  std::string url;
  HttpsRequest request;
  std::shared_ptr<HttpsCancel> cancel = std::make_shared<HttpsCancel>();
  std::atomic<bool> sent{false};
};

// A received body that waits under its own id until the page reads it or gives it up.
struct FetchBody : Resource {
  std::string body;
};

// For example: invalid args `clientConfig` for command `plugin:http|fetch`: missing field `url`.
std::string invalid_arg(std::string_view command, std::string_view key, std::string_view detail) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

class HttpAddon : public Addon {
 public:
  HttpAddon() : Addon("http") {}

  std::expected<void, std::string> initialize(const AddonHost& host) override {
    // Only a pointer is kept, so the run time must outlive the sends made through this add-on.
    runtime_ = &host.runtime;
    // The host's table is preferred, so that the ids given to the page are known to the other
    // add-ons too; without one the add-on uses a table of its own.
    resources_ = host.resources ? host.resources : std::make_shared<ResourceTable>();
    return {};
  }

  bool handle(std::string_view command, NativeCall& call) override { return handle_granted(command, call, {}); }

  bool handle_granted(std::string_view command, NativeCall& call, const GatePass& pass) override {
    if (command == "fetch") {
      call.respond(prepare(call, pass));
    } else if (command == "fetch_send") {
      send(call);
    } else if (command == "fetch_read_body") {
      auto rid = CallArgs(call).u64("rid");
      auto body = rid ? resources_->get<FetchBody>(*rid) : nullptr;
      // `body` is null for an unreadable `rid` as well, so `rid` is tested first to answer with
      // its own error.
      if (!rid) {
        call.respond(std::unexpected(rid.error()));
      } else if (!body) {
        call.respond(std::unexpected(invalid_resource(*rid)));
      } else {
        // Reading uses the id up. The local pointer keeps the body alive after the entry is
        // closed, and a second read answers that the resource is invalid.
        resources_->close(*rid);
        call.respond(json(std::move(body->body)));
      }
    } else if (command == "fetch_cancel") {
      auto rid = CallArgs(call).u64("rid");
      if (!rid) {
        call.respond(std::unexpected(rid.error()));
      } else {
        // Ends the request's I/O at once, wherever it is; its send answers "Request cancelled".
        if (auto prepared = resources_->get<PreparedFetch>(*rid)) prepared->cancel->cancel();
        // Also the answer when no prepared request is found, so a cancel that comes after the
        // request has ended is no error.
        call.respond(nullptr);
      }
    } else if (command == "fetch_cancel_body") {
      auto rid = CallArgs(call).u64("rid");
      if (!rid) {
        call.respond(std::unexpected(rid.error()));
      } else {
        resources_->close(*rid);
        call.respond(nullptr);
      }
    } else {
      return false;
    }
    return true;
  }

 private:
  // Sends nothing: it turns `clientConfig` into a stored request and answers with its id. The
  // request is added to the table last, so a refused call leaves no entry behind.
  Answer prepare(const NativeCall& call, const GatePass& pass) {
    const auto* args = std::get_if<json>(&call.args);
    const json* config = nullptr;
    if (args && args->is_object()) {
      if (auto it = args->find("clientConfig"); it != args->end() && it->is_object()) config = &*it;
    }
    // Arguments that are not a JSON object, and a `clientConfig` of another type, get the same
    // sentence as a missing key.
    if (!config) {
      return std::unexpected(invalid_arg(call.name, "clientConfig",
                                         fmt::format("command {} missing required key clientConfig", call.name)));
    }
    auto url = config->find("url");
    if (url == config->end() || !url->is_string()) {
      return std::unexpected(invalid_arg(call.name, "clientConfig", "missing field `url`"));
    }
    auto fetch = std::make_shared<PreparedFetch>();
    fetch->url = url->get<std::string>();
    // Checked here because the pass comes with this call; `send` gets only an id and uses the URL
    // stored now.
    if (auto scoped = check_url_scope(pass, fetch->url); !scoped) return std::unexpected(scoped.error());
    if (auto method = config->find("method"); method != config->end() && method->is_string()) {
      fetch->request.method = method->get<std::string>();
      // "post" becomes "POST". The cast to unsigned char is needed because `toupper` is undefined
      // for negative values, which a plain char can hold.
      for (auto& c : fetch->request.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (auto headers = config->find("headers"); headers != config->end() && !headers->is_null()) {
      if (!headers->is_array())
        return std::unexpected(invalid_arg(call.name, "clientConfig", "headers must be a list"));
      for (const auto& h : *headers) {
        if (!h.is_array() || h.size() != 2 || !h[0].is_string() || !h[1].is_string()) {
          return std::unexpected(invalid_arg(call.name, "clientConfig", "each header must be a name and a value"));
        }
        fetch->request.headers.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
      }
    }
    if (auto data = config->find("data"); data != config->end() && !data->is_null()) {
      if (data->is_string()) {
        fetch->request.body = data->get<std::string>();
      } else if (data->is_array()) {
        for (const auto& b : *data) {
          // The list [72, 105] becomes the body "Hi"; 256, -1 and 1.5 are refused. The range is
          // tested on the 64-bit value, as narrowing first would turn 256 into 0.
          if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) {
            return std::unexpected(invalid_arg(call.name, "clientConfig", "the body's bytes must be numbers 0 to 255"));
          }
          fetch->request.body += static_cast<char>(b.get<std::uint8_t>());
        }
      } else {
        return std::unexpected(invalid_arg(call.name, "clientConfig", "the body must be text or bytes"));
      }
    }
    return resources_->add(fetch);
  }

  void send(NativeCall& call) {
    auto rid = CallArgs(call).u64("rid");
    if (!rid) {
      call.respond(std::unexpected(rid.error()));
      return;
    }
    auto fetch = resources_->get<PreparedFetch>(*rid);
    // `exchange` sets the flag and returns its old value in one step: the first send sees false
    // and goes on, a second sees true and is answered like an unknown id.
    if (!fetch || fetch->sent.exchange(true)) {
      call.respond(std::unexpected(invalid_resource(*rid)));
      return;
    }
    // A task of its own on the run time, holding no thread while it waits: requests that hang do
    // not keep anything else (a notification, the updater) waiting for a thread.
    boost::asio::co_spawn(boost::asio::make_strand(runtime_->io()), run(fetch, *rid, resources_, call.respond),
                          boost::asio::detached);
  }

  // Static, with parameters taken by value: the coroutine's frame owns what it uses across the
  // wait and does not depend on the add-on or on the `NativeCall`, which may be gone by then.
  static boost::asio::awaitable<void> run(std::shared_ptr<PreparedFetch> fetch, std::uint64_t rid,
                                          std::shared_ptr<ResourceTable> resources, Responder respond) {
    auto answer =
        co_await https_request_task(fetch->url, fetch->request, {http_body_cap, request_limit}, fetch->cancel);
    // Closed before the answer on success, failure and cancel alike, so the request's id is no
    // longer in the table once the page hears of the result. `fetch` still holds the cancel flag
    // read next.
    resources->close(rid);
    // Tested before the result, so a cancel that arrives just as the request succeeds still
    // answers "Request cancelled", and no body is stored that the page would not know of.
    if (fetch->cancel->cancelled()) {
      respond(std::unexpected(std::string("Request cancelled")));
      co_return;
    }
    if (!answer) {
      respond(std::unexpected(answer.error()));
      co_return;
    }
    json headers = json::array();
    // A header becomes a pair such as ["content-type", "text/html"]; unlike an object, a list can
    // hold the same name twice.
    for (const auto& [name, value] : answer->headers) headers.push_back({name, value});
    auto body = std::make_shared<FetchBody>();
    body->body = std::move(answer->body);
    // The body stays on the native side, and the page gets only its id, to read or drop it in a
    // later call.
    auto body_rid = resources->add(body);
    respond(json{{"status", answer->status}, {"url", answer->url}, {"headers", headers}, {"rid", body_rid}});
  }

  AppRuntime* runtime_ = nullptr;
  std::shared_ptr<ResourceTable> resources_;
};

}  // namespace

std::unique_ptr<Addon> make_http_addon() {
  return std::make_unique<HttpAddon>();
}

}  // namespace app
