#pragma once

// The fake cloud (testing/fake_cloud.py) as a test drives it: started on the port the test build's
// cloud base names, steered and read over its control calls on loopback. Header-only: the tests
// that use it live in the hub's test programs.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/build_paths.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"

namespace testing_support {

inline constexpr std::uint16_t fake_cloud_port = 18471;
inline constexpr std::string_view fake_cloud_base = "http://127.0.0.1:18471";

inline HttpReply parse_http_reply(const std::optional<std::string>& raw) {
  HttpReply reply;
  if (!raw || raw->size() < 12) return reply;
  reply.status = std::stoi(raw->substr(9, 3));
  if (const auto end = raw->find("\r\n\r\n"); end != std::string::npos) reply.body = raw->substr(end + 4);
  return reply;
}

// Letters, digits and "-._~" kept, every other byte as %XX: enough for the control query.
inline std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    }
  }
  return out;
}

class FakeCloud {
 public:
  explicit FakeCloud(std::vector<std::string> args = {}) {
    std::vector<std::string> all = {source_path("testing/fake_cloud.py"), std::to_string(fake_cloud_port)};
    all.insert(all.end(), args.begin(), args.end());
    process_.emplace("/usr/bin/python3", ProcessOptions{all, {}});
    ready_ = process_->wait_for_stderr("fake cloud ready", std::chrono::seconds(60));
  }
  bool ready() const { return ready_; }

  HttpReply control(const std::string& path_and_query) {
    return parse_http_reply(loopback_http_exchange(
        fake_cloud_port, "GET " + path_and_query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  }
  nlohmann::json events() {
    const auto reply = control("/control/events");
    return reply.status == 200 ? nlohmann::json::parse(reply.body) : nlohmann::json::array();
  }
  std::vector<nlohmann::json> events_of(std::string_view kind) {
    std::vector<nlohmann::json> found;
    for (const auto& e : events()) {
      if (e["kind"] == kind) found.push_back(e);
    }
    return found;
  }
  // The relay frames the hub wrote, in order, pings left out.
  std::vector<nlohmann::json> hub_frames() {
    std::vector<nlohmann::json> frames;
    for (const auto& e : events_of("frame")) {
      auto frame = nlohmann::json::parse(e["text"].get<std::string>());
      if (frame["type"] != "ping") frames.push_back(frame);
    }
    return frames;
  }
  // Sends one text message to the connected hub.
  bool send(std::string_view text) { return control("/control/send?text=" + percent_encode(text)).status == 200; }

  // Every batch post so far, in order: {"path", "query": [[k, v], …], "body", "raw", …}.
  std::vector<nlohmann::json> batches() { return events_of("batch"); }
  // Every forwarded sensor event so far, in order: {"path", "query": [[k, v], …]}.
  std::vector<nlohmann::json> sensor_events() { return events_of("sensor"); }

  // Queues `times` answers for the next batch posts.
  bool answer_batches(int status, std::string_view body = "{}", int times = 1) {
    return control("/control/batch?status=" + std::to_string(status) + "&body=" + percent_encode(body) +
                   "&times=" + std::to_string(times))
               .status == 200;
  }
  // The answer of every post when none is queued.
  bool default_batch_answer(int status, std::string_view body = "{}") {
    return control("/control/batch-default?status=" + std::to_string(status) + "&body=" + percent_encode(body))
               .status == 200;
  }

 private:
  std::optional<ChildProcess> process_;
  bool ready_ = false;
};

// The value of the first query pair named `key` of a recorded batch, or none.
inline std::optional<std::string> batch_query_value(const nlohmann::json& batch, std::string_view key) {
  for (const auto& pair : batch["query"]) {
    if (pair[0] == key) return pair[1].get<std::string>();
  }
  return std::nullopt;
}

}  // namespace testing_support
