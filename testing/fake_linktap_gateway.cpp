/*
 * Answers requests the way a gateway would and keeps a record of them. The server hands each
 * request to answer(), which stores the raw bytes and the body under mutex_, wakes
 * wait_for_requests(), then asks the responder for the reply. The getters return copies made under
 * the same mutex, so a test can read them while the server runs.
 */
#include "testing/fake_linktap_gateway.hpp"

namespace testing_support {

namespace {

std::optional<std::string> default_reply(const std::string& body) {
  // This is a plain text search: "cmd":16 must be written without a space after the colon, and
  // "cmd":160 would match too.
  if (body.find("\"cmd\":16") != std::string::npos) {
    return FakeLinkTapGateway::http_reply(R"({"end_dev":[],"gw_id":"G1","ret":0,"vol_unit":"Gal"})");
  }
  return FakeLinkTapGateway::http_reply(R"({"ret":0})");
}

}  // namespace

FakeLinkTapGateway::FakeLinkTapGateway(std::string address, std::uint16_t port)
    : address_(std::move(address)),
      responder_(default_reply),
      server_(address_, port, "the fake gateway cannot listen on " + address_, OneRequestServer::Unanswered::hold_open,
              [this](const OneRequestServer::Request& request) { return answer(request); }) {}

FakeLinkTapGateway::~FakeLinkTapGateway() = default;

std::string FakeLinkTapGateway::host() const {
  return address_ + ":" + std::to_string(server_.port());
}

void FakeLinkTapGateway::set_responder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

std::vector<std::string> FakeLinkTapGateway::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeLinkTapGateway::bodies() const {
  std::lock_guard lock(mutex_);
  return bodies_;
}

bool FakeLinkTapGateway::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

std::string FakeLinkTapGateway::http_reply(std::string_view body, int status) {
  return "HTTP/1.1 " + std::to_string(status) + " OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" +
         std::string(body);
}

std::optional<std::string> FakeLinkTapGateway::answer(const OneRequestServer::Request& request) {
  const std::string body = request.body.value_or(std::string());
  Responder responder;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request.raw);
    bodies_.push_back(body);
    // The responder is copied so that it runs without the lock: a slow one doesn't hold up
    // requests(), and it may itself call set_responder().
    responder = responder_;
  }
  arrived_.notify_all();
  return responder(body);
}

}  // namespace testing_support
