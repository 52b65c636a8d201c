/*
 * Tests the dish client against real peers on the loopback address and its location reading
 * against plain values. Each group uses the peer that can produce its situation: a gRPC server for
 * whole answers and statuses, nghttpd for bodies and trailers given byte by byte, an HTTP/2 peer
 * for resets and recorded requests, and bare sockets for peers that refuse, stay silent or speak
 * HTTP/1. run() drives a call to its end on the test's own thread, and the checks mostly compare
 * the exact sentence a failed call returns.
 */
#include "hub/routers/dish_client.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include "hub/routers/dish_grpc_frames.hpp"
#include "hub/routers/dish_view.hpp"
#include "testing/dish_peer.hpp"
#include "testing/h2_peer.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/protobuf_wire.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;
namespace pb = testing_support::pb;
using namespace std::chrono_literals;
using testing_support::H2Answer;
using testing_support::H2Peer;

// The sentence is fixed: it names the default address even though these tests call 127.0.0.1.
constexpr auto timed_out_text = "the dish did not answer (timed out) — is 192.168.100.1 routed from the hub's network?";

// Runs one coroutine on an event loop of its own. The loop returns when no work is left, so the
// result is ready by then, and get() passes on an exception thrown inside the coroutine.
template <class T>
T run(asio::awaitable<T> call) {
  asio::io_context io;
  auto result = asio::co_spawn(io, std::move(call), asio::use_future);
  io.run();
  return result.get();
}

// The default limit is long enough not to interfere; tests of the limit itself pass a short one.
DishClient dish_at(std::uint16_t port, std::chrono::milliseconds limit = 10s) {
  return DishClient{.host = "127.0.0.1", .port = port, .call_limit = limit};
}

// Reading error() on a success is undefined, so a success gives a text that matches no expected
// sentence and shows up plainly in the report.
std::string failure_of(const DishResult& result) {
  return result ? std::string("(no failure)") : result.error();
}

// A gRPC frame around a message.
std::string frame(std::string_view message) {
  // A zero byte for "not compressed", then the length in four bytes, highest first. A message of
  // 300 bytes gets 00 00 01 2C.
  std::string out(1, '\0');
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((message.size() >> shift) & 0xFF);
  return out + std::string(message);
}

// Latitude and longitude sit one level deeper than the accuracy. Without a sigma the field is left
// out entirely, which is different from sending 0.
std::string location_answer(double lat, double lon, std::optional<double> sigma) {
  std::string answer = pb::bytes_field(1, pb::double_field(1, lat) + pb::double_field(2, lon));
  if (sigma) answer += pb::double_field(4, *sigma);
  return pb::bytes_field(1017, answer);
}

// A small valid status whose one field decodes as stow_requested; tests that need any good message
// use it.
const std::string stowed_status = pb::status_answer(pb::uint_field(1010, 1));

TEST(DishClientRecord, EmptyHostAndPortTakeTheDishDefaults) {
  // The host is blank but not empty, so it must be trimmed before the default is chosen.
  const auto defaults = starlink_client(" \t", 0);
  EXPECT_EQ(defaults.host, "192.168.100.1");
  EXPECT_EQ(defaults.port, 9200);
  EXPECT_EQ(defaults.call_limit, 10s);
  const auto own = starlink_client(" dish.lan ", 9201);
  EXPECT_EQ(own.host, "dish.lan");
  EXPECT_EQ(own.port, 9201);
  EXPECT_EQ(own.call_limit, 10s);
}

// The rows pair each limit with a value beyond it or on it: latitude 90 passes and 91 does not,
// and only 0, 0 together is refused. A bad accuracy never costs the position: a negative one is
// dropped, while NaN becomes infinite.
TEST(DishLocation, FixNeedsAUsablePosition) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    dish::GetLocationResponse answer;
    std::optional<NmeaFix> fix;
  } cases[] = {
      {"position with accuracy",
       {.lla = dish::LlaPosition{59.9, 10.7, 30}, .sigma_m = 4.5},
       NmeaFix{.lat = 59.9, .lon = 10.7, .acc = 4.5, .sogKn = {}, .hdop = {}, .sats = {}}},
      {"0, 0", {.lla = dish::LlaPosition{0.0, 0.0, {}}, .sigma_m = 1}, std::nullopt},
      {"0, 12.5",
       {.lla = dish::LlaPosition{0.0, 12.5, {}}, .sigma_m = {}},
       NmeaFix{.lat = 0, .lon = 12.5, .acc = {}, .sogKn = {}, .hdop = {}, .sats = {}}},
      {"negative sigma",
       {.lla = dish::LlaPosition{-33.9, 151.2, {}}, .sigma_m = -1},
       NmeaFix{.lat = -33.9, .lon = 151.2, .acc = {}, .sogKn = {}, .hdop = {}, .sats = {}}},
      {"sigma 0",
       {.lla = dish::LlaPosition{1.0, 2.0, {}}, .sigma_m = 0},
       NmeaFix{.lat = 1, .lon = 2, .acc = 0.0, .sogKn = {}, .hdop = {}, .sats = {}}},
      // Unbounded, which the watch never trusts: dropped, it would read as a precise fix.
      {"infinite sigma",
       {.lla = dish::LlaPosition{1.0, 2.0, {}}, .sigma_m = inf},
       NmeaFix{.lat = 1, .lon = 2, .acc = inf, .sogKn = {}, .hdop = {}, .sats = {}}},
      {"NaN sigma",
       {.lla = dish::LlaPosition{1.0, 2.0, {}}, .sigma_m = nan},
       NmeaFix{.lat = 1, .lon = 2, .acc = inf, .sogKn = {}, .hdop = {}, .sats = {}}},
      {"lat 91", {.lla = dish::LlaPosition{91.0, 2.0, {}}, .sigma_m = {}}, std::nullopt},
      {"lon -180.5", {.lla = dish::LlaPosition{1.0, -180.5, {}}, .sigma_m = {}}, std::nullopt},
      {"lat 90, lon -180",
       {.lla = dish::LlaPosition{90.0, -180.0, {}}, .sigma_m = {}},
       NmeaFix{.lat = 90, .lon = -180, .acc = {}, .sogKn = {}, .hdop = {}, .sats = {}}},
      {"NaN lat", {.lla = dish::LlaPosition{nan, 2.0, {}}, .sigma_m = {}}, std::nullopt},
      {"alt only", {.lla = dish::LlaPosition{{}, {}, 12.0}, .sigma_m = 3}, std::nullopt},
      {"no lla", {.lla = {}, .sigma_m = 3}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dish_location_fix(c.answer), c.fix) << c.name;
}

// Debian's grpcio as the dish: one server per behaviour, all in one process.
class DishGrpcPeer : public ::testing::Test {
 protected:
  // The order is shared with the list in SetUpTestSuite, since a mode is the index of its port.
  // New modes go before mode_count, which sizes the port array.
  enum Mode { full_status, empty, position, position_zero, code_7, code_5, code_14, code_12_in_answer, mode_count };

  // Starts the peer once for all tests of this fixture, so the tests share its servers and its
  // record of requests.
  static void SetUpTestSuite() {
    // Each text tells one server what to do: reply with the message given in hex, or abort with a
    // gRPC code and a text. A reply with nothing after the colon is an empty message. The last one
    // puts an error code inside an answer that also holds a status.
    const std::vector<std::string> modes = {
        "reply:" + hex_of(full_status_answer()),
        "reply:",
        "reply:" + hex_of(location_answer(59.9127, 10.7461, 4.5)),
        "reply:" + hex_of(location_answer(0, 0, 4.5)),
        "abort:7:local access is off",
        "abort:5:sky — blocked",
        "abort:14:rebooting",
        "reply:" + hex_of(pb::bytes_field(2, pb::uint_field(1, 12) + pb::bytes_field(2, "moved")) + stowed_status),
    };
    peer_ = std::make_unique<testing_support::DishPeer>(modes);
    for (std::size_t i = 0; i < ports_.size(); ++i) ports_[i] = peer_->port(i);
  }

  // Ends the peer with the suite instead of leaving it to the destruction of statics at exit.
  static void TearDownTestSuite() { peer_.reset(); }

  static std::string hex_of(std::string_view bytes) { return testing_support::hex_bytes(bytes); }

  // The numbers are picked so that scaling and rounding show in the view: 0.0123 becomes 1.2
  // percent, 12,345,678 becomes 12.3 Mbps, 31.25 ms becomes 31.3, and an outage of 150,000,000,000
  // becomes 150,000 ms.
  static std::string full_status_answer() {
    const std::string content =
        pb::bytes_field(1, pb::bytes_field(1, "ut01000000-00000000-00abcdef") + pb::bytes_field(2, "rev4_prod1") +
                               pb::bytes_field(3, "2026.11.1.mr1")) +
        pb::bytes_field(2, pb::uint_field(1, 86'400)) + pb::float_field(1003, 0.004F) +
        pb::bytes_field(1004, pb::float_field(1, 0.0123F) + pb::uint_field(5, 0)) +
        pb::bytes_field(1005, pb::uint_field(1, 1) + pb::uint_field(9, 0) + pb::uint_field(23, 1)) +
        pb::float_field(1007, 12'345'678) + pb::float_field(1008, 2'000'000) + pb::float_field(1009, 31.25F) +
        pb::bytes_field(1014, pb::uint_field(1, 3) + pb::uint_field(3, 150'000'000'000)) +
        pb::bytes_field(1015, pb::uint_field(1, 1) + pb::uint_field(2, 14)) + pb::float_field(1057, 1.2F);
    // Puts another field ahead of the status, so the reader must find the status wherever it
    // stands.
    return pb::uint_field(3, 1) + pb::status_answer(content);
  }

  static DishClient dish(Mode mode) { return dish_at(ports_[mode]); }

  static inline std::unique_ptr<testing_support::DishPeer> peer_;
  static inline std::array<std::uint16_t, mode_count> ports_{};
};

// Takes one answer all the way from the socket through decoding to the view a member sees.
TEST_F(DishGrpcPeer, StatusAnswerBecomesTheDishView) {
  const auto status = run(read_dish_status(dish(full_status)));
  ASSERT_TRUE(status) << status.error();
  const auto view = dish_status_view(*status);
  EXPECT_EQ(view.uptimeS, 86'400u);
  EXPECT_EQ(view.obstructionPct, 1.2);
  EXPECT_EQ(view.obstructed, false);
  EXPECT_EQ(view.latencyMs, 31.3);
  EXPECT_EQ(view.lossPct, 0.4);
  EXPECT_EQ(view.downMbps, 12.3);
  EXPECT_EQ(view.upMbps, 2.0);
  // The answer holds 1.2, which would be 120 percent; the view stops at 100.
  EXPECT_EQ(view.signalPct, 100.0);
  // Only the alerts sent as 1 are listed; the one sent as 0 is left out.
  EXPECT_EQ(view.alerts, (std::vector<std::string>{"motors stuck", "no ethernet link"}));
  EXPECT_EQ(view.outage, "thermal shutdown");
  EXPECT_EQ(view.outage_duration_ms, 150'000);
  EXPECT_EQ(view.gpsValid, true);
  EXPECT_EQ(view.gpsSats, 14u);
  ASSERT_TRUE(status->device_info);
  EXPECT_EQ(dish_model_text(*status->device_info), (ModelView{.model = "Starlink rev4_prod1",
                                                              .firmware = "2026.11.1.mr1",
                                                              .mac = {},
                                                              .serial = "ut01000000-00000000-00abcdef"}));
  EXPECT_TRUE(peer_->saw_request(full_status, "e23e00", 5s)) << peer_->log();
}

// The peer answers with an empty message, which decodes to a default response, so the call
// succeeds for each kind and only the request bytes differ.
TEST_F(DishGrpcPeer, EachKindSendsItsRequestMessage) {
  const std::pair<DishRequestKind, const char*> kinds[] = {{DishRequestKind::reboot, "ca3e00"},
                                                           {DishRequestKind::get_status, "e23e00"},
                                                           {DishRequestKind::get_device_info, "823f00"},
                                                           {DishRequestKind::get_location, "ca3f00"}};
  for (const auto& [kind, bytes] : kinds) {
    const auto answer = run(dish_call_timed(dish(empty), kind));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, dish::Response{});
    EXPECT_TRUE(peer_->saw_request(empty, bytes, 5s)) << bytes;
  }
}

// An answer that decodes but holds the wrong kind is a failure. For the location this matters
// most: a status answer must not be mistaken for a dish without a position.
TEST_F(DishGrpcPeer, EmptyMessageIsNotAStatusAnswer) {
  EXPECT_EQ(run(read_dish_status(dish(empty))).error(), "the dish answered, but not with its status");
  EXPECT_EQ(run(read_dish_location(dish(empty))).error(), "the dish answered, but not with its position");
  EXPECT_EQ(run(read_dish_location(dish(full_status))).error(), "the dish answered, but not with its position");
}

TEST_F(DishGrpcPeer, LocationAnswerGivesAFixOrNone) {
  const auto fix = run(read_dish_location(dish(position)));
  ASSERT_TRUE(fix) << fix.error();
  EXPECT_EQ(*fix, (NmeaFix{.lat = 59.9127, .lon = 10.7461, .acc = 4.5, .sogKn = {}, .hdop = {}, .sats = {}}));
  // 0, 0 arrives as a successful call without a fix, not as an error.
  const auto none = run(read_dish_location(dish(position_zero)));
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, std::nullopt);
}

TEST_F(DishGrpcPeer, GrpcStatusesBecomeSentences) {
  // The wording for code 7 comes from the same function the client uses, so that row proves that
  // the code arrives, not how it reads. Code 5 keeps the peer's text, including its non-ASCII
  // dash.
  const struct {
    Mode mode;
    std::string text;
  } cases[] = {
      {code_7, dish_grpc_error_text(7, "")},
      {code_5, "the dish answered: sky — blocked (gRPC 5)"},
      {code_14, "the dish is not available right now — it may be rebooting"},
      {code_12_in_answer, "the dish does not know that request — its firmware has moved; this hub needs updating"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_of(run(dish_call_timed(dish(c.mode), DishRequestKind::get_location))), c.text);
  // The reader hands the failure of the call on unchanged.
  EXPECT_EQ(run(read_dish_location(dish(code_7))).error(), dish_grpc_error_text(7, ""));
}

// The six calls are queued before the loop runs, then take turns on one thread. State shared
// between connections would show as a wrong or failed answer.
TEST_F(DishGrpcPeer, CallsRunSideBySideOnTheirOwnConnections) {
  asio::io_context io;
  std::vector<std::future<std::expected<dish::DishGetStatusResponse, std::string>>> calls;
  for (int i = 0; i < 6; ++i)
    calls.push_back(asio::co_spawn(io, read_dish_status(dish(full_status)), asio::use_future));
  io.run();
  for (auto& call : calls) {
    const auto status = call.get();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->gps_stats->gps_sats, 14u);
  }
}

// nghttpd as the dish: it serves the answer body from a file, with the trailers it is given.
class DishNghttpd {
 public:
  DishNghttpd(std::string_view body, std::vector<std::string> trailers = {}, bool with_file = true) {
    // Counts up for each server in this process, so two servers never want the same port and no
    // test has to wait for an earlier one to be released.
    static std::uint16_t next_port = 19'300;
    port_ = next_port++;
    // The file's place under the served directory equals the path of the gRPC request. Without the
    // file the server answers 404.
    if (with_file) {
      std::filesystem::create_directories(dir_ / "SpaceX.API.Device.Device");
      testing_support::write_file(dir_ / "SpaceX.API.Device.Device" / "Handle", body);
    }
    testing_support::ProcessOptions options;
    // Without TLS, because the client speaks HTTP/2 in the clear from the first byte.
    options.args = {"--no-tls", "-a", "127.0.0.1", "-d", dir_.path().string()};
    for (const auto& trailer : trailers) options.args.push_back("--trailer=" + trailer);
    options.args.push_back(std::to_string(port_));
    server_ = std::make_unique<testing_support::ChildProcess>("/usr/sbin/nghttpd", options);
    // The process needs a moment before it listens, so the port is tried every 10 ms, up to 500
    // times: about 5 seconds before giving up.
    for (int i = 0; i < 500; ++i) {
      const int fd = testing_support::connect_loopback(port_);
      if (fd >= 0) {
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
    // Records the failure without throwing, so the test goes on and its own calls fail as well.
    ADD_FAILURE() << "nghttpd did not start: " << server_->stderr_text();
  }

  DishClient dish() const { return dish_at(port_); }

 private:
  testing_support::TempDir dir_;
  std::uint16_t port_ = 0;
  // Declared after the directory and therefore destroyed first, so the server's handle goes before
  // the files it serves.
  std::unique_ptr<testing_support::ChildProcess> server_;
};

// The bodies reach the client exactly as written, so the fault lies in the five leading bytes or
// in the message. Lengths of 10 and of 2^31 both promise more than follows, and anything shorter
// than five bytes counts as empty. In the last row the trailers' code 7 wins over the one-byte
// body, because the status is read first.
TEST(DishNghttpdPeer, AnswerBodiesThatBreakTheFraming) {
  const std::string ok = "grpc-status: 0";
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> trailers;
    std::string text;
  } cases[] = {
      {"announced length beyond the body",
       std::string("\0\0\0\0\x0A", 5) + stowed_status,
       {ok},
       "the dish's answer was cut short"},
      {"announced length of 2^31",
       std::string("\0\x80\0\0\0", 5) + stowed_status,
       {ok},
       "the dish's answer was cut short"},
      {"four bytes", std::string(4, '\0'), {ok}, "the dish sent an empty answer"},
      {"no body", "", {ok}, "the dish sent an empty answer"},
      {"compressed flag",
       "\x01" + frame(stowed_status).substr(1),
       {ok},
       "the dish sent a compressed answer, which this hub does not read"},
      {"undecodable message",
       frame(pb::status_answer(pb::float_field(1010, 1))),
       {ok},
       "the dish's answer could not be decoded: failed to decode Protobuf message: "
       "DishGetStatusResponse.stow_requested: Response.kind: invalid wire type: ThirtyTwoBit (expected Varint)"},
      {"trailers with code 5 and an escaped message",
       frame(stowed_status),
       {"grpc-status: 5", "grpc-message: not%20found"},
       "the dish answered: not found (gRPC 5)"},
      {"trailers with code 5 alone", frame(stowed_status), {"grpc-status: 5"}, "the dish answered gRPC status 5"},
      {"trailers with code 7 before a broken frame", "\x01", {"grpc-status: 7"}, dish_grpc_error_text(7, "")},
  };
  for (const auto& c : cases) {
    // A new server per row, since body and trailers are fixed when it starts.
    DishNghttpd peer(c.body, c.trailers);
    EXPECT_EQ(failure_of(run(dish_grpc_call(peer.dish(), DishRequestKind::get_status))), c.text) << c.name;
  }
}

// Everything here must succeed. The second message is not valid, so the first row would fail if
// more than one were decoded. A missing grpc-status and one that is not a number are both let
// pass.
TEST(DishNghttpdPeer, FirstMessageCountsAndTrailersMayBeAbsentOrNotANumber) {
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> trailers;
  } cases[] = {
      {"two messages", frame(stowed_status) + frame("\xFF\xFF"), {"grpc-status: 0"}},
      {"no trailers", frame(stowed_status), {}},
      {"status not a number", frame(stowed_status), {"grpc-status: abc", "grpc-message: ignored"}},
  };
  for (const auto& c : cases) {
    DishNghttpd peer(c.body, c.trailers);
    const auto status = run(read_dish_status(peer.dish()));
    ASSERT_TRUE(status) << c.name << ": " << status.error();
    // Shows that the first message was really decoded, not merely that no error came back.
    EXPECT_EQ(status->stow_requested, true) << c.name;
  }
}

TEST(DishNghttpdPeer, AnswerOtherThan200AndTooLargeAnswer) {
  DishNghttpd missing("", {}, false);
  EXPECT_EQ(failure_of(run(dish_grpc_call(missing.dish(), DishRequestKind::get_status))), "the dish answered HTTP 404");

  // The five bytes in front of the message push the body to 4,194,309, five over the limit.
  DishNghttpd huge(frame(std::string(dish_answer_limit, '\0')), {"grpc-status: 0"});
  EXPECT_EQ(failure_of(run(dish_grpc_call(huge.dish(), DishRequestKind::get_status))),
            "the dish's answer was cut short: answer too large");
  // Exactly at the limit, and all zeros: read as a frame, that is an uncompressed message of
  // length 0, with the rest ignored. So the call succeeds with an empty answer.
  DishNghttpd largest(std::string(dish_answer_limit, '\0'), {"grpc-status: 0"});
  const auto at_limit = run(dish_grpc_call(largest.dish(), DishRequestKind::get_status));
  ASSERT_TRUE(at_limit) << at_limit.error();
}

// Compares the request as the peer received it, byte for byte and header for header, which also
// fixes the order of the headers.
TEST(DishH2Peer, RequestOnTheWireIsTheGrpcCallOfItsKind) {
  H2Answer answer;
  // Five zero bytes: a complete frame around an empty message, enough for the call to succeed.
  answer.body = frame("");
  answer.trailers = testing_support::H2Fields{{"grpc-status", "0"}};
  H2Peer peer(answer);
  const std::pair<DishRequestKind, const char*> kinds[] = {
      {DishRequestKind::reboot, "00 00 00 00 03 CA 3E 00"},
      {DishRequestKind::get_status, "00 00 00 00 03 E2 3E 00"},
      {DishRequestKind::get_device_info, "00 00 00 00 03 82 3F 00"},
      {DishRequestKind::get_location, "00 00 00 00 03 CA 3F 00"}};
  for (const auto& [kind, bytes] : kinds) {
    const auto result = run(dish_grpc_call(dish_at(peer.port()), kind));
    ASSERT_TRUE(result) << result.error();
  }
  // A host name is resolved and its addresses tried in turn.
  const auto by_name = run(dish_grpc_call(DishClient{.host = "localhost", .port = peer.port(), .call_limit = 10s},
                                          DishRequestKind::get_status));
  ASSERT_TRUE(by_name) << by_name.error();
  const auto requests = peer.requests();
  // Four kinds plus the call by name, recorded in the order they were made.
  ASSERT_EQ(requests.size(), 5u);
  // The authority carries the name as given, not the address it resolved to.
  EXPECT_EQ(requests[4].headers[2],
            (std::pair<std::string, std::string>{":authority", fmt::format("localhost:{}", peer.port())}));
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pb::hex(requests[i].body), kinds[i].second);
    EXPECT_EQ(requests[i].headers, (testing_support::H2Fields{{":method", "POST"},
                                                              {":scheme", "http"},
                                                              {":authority", fmt::format("127.0.0.1:{}", peer.port())},
                                                              {":path", "/SpaceX.API.Device.Device/Handle"},
                                                              {"content-type", "application/grpc"},
                                                              {"te", "trailers"}}));
  }
}

TEST(DishH2Peer, StreamFaultsAndHeadOnlyAnswers) {
  // Only the head is set; body, trailers and resets keep their defaults.
  const auto head_only = [](testing_support::H2Fields head) {
    H2Answer answer;
    answer.head = std::move(head);
    return answer;
  };
  H2Answer reset_first;
  reset_first.reset_before_head = 7;  // REFUSED_STREAM
  H2Answer reset_in_body;
  // Cut inside the five leading bytes. The reset has to be reported, although the fragment alone
  // would count as an empty answer.
  reset_in_body.body = frame(stowed_status).substr(0, 4);
  reset_in_body.reset_after_body = 2;  // INTERNAL_ERROR
  H2Answer blanks_in_trailers;
  blanks_in_trailers.body = frame(stowed_status);
  // The blanks around the 7 get through only because start() turns off nghttp2's check for them;
  // with the check on, the code would not reach the client.
  blanks_in_trailers.trailers = testing_support::H2Fields{{"grpc-status", " 7\t"}, {"grpc-message", "ignored"}};
  H2Answer body_without_trailers;
  // Announces four bytes and delivers one, then ends in order, so nothing but the frame check can
  // notice.
  body_without_trailers.body = std::string("\0\0\0\0\x04", 5) + "\x08";
  // The expected texts also fix precedence: HTTP 503 is reported although grpc-status 14 stands
  // beside it. The head-only answer with status 0 passes the status checks and fails later, for
  // want of a body.
  const struct {
    const char* name;
    H2Answer answer;
    std::string text;
  } cases[] = {
      {"status in the head alone", head_only({{":status", "200"}, {"grpc-status", "14"}, {"grpc-message", "x"}}),
       "the dish is not available right now — it may be rebooting"},
      {"code 7 with blanks in the head", head_only({{":status", "200"}, {"grpc-status", " 7 "}}),
       dish_grpc_error_text(7, "")},
      {"head only, status 0, no body", head_only({{":status", "200"}, {"grpc-status", "0"}}),
       "the dish sent an empty answer"},
      {"code 7 with blanks in the trailers", blanks_in_trailers, dish_grpc_error_text(7, "")},
      {"HTTP 503", head_only({{":status", "503"}, {"grpc-status", "14"}}), "the dish answered HTTP 503"},
      {"stream reset before the head", reset_first,
       "the dish dropped the request: the stream was reset (REFUSED_STREAM)"},
      {"stream reset in the body", reset_in_body,
       "the dish's answer was cut short: the stream was reset (INTERNAL_ERROR)"},
      {"short frame, no trailers", body_without_trailers, "the dish's answer was cut short"},
  };
  for (const auto& c : cases) {
    H2Peer peer(c.answer);
    EXPECT_EQ(failure_of(run(dish_grpc_call(dish_at(peer.port()), DishRequestKind::get_status))), c.text) << c.name;
  }
}

// A listening port with nothing behind it: its socket is bound, then closed.
std::uint16_t closed_port() {
  asio::io_context io;
  // Port 0 lets the system choose a free port, which is read back before the acceptor goes away.
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

TEST(DishConnect, RefusedAndSilentPeers) {
  EXPECT_EQ(failure_of(run(dish_call_timed(dish_at(closed_port()), DishRequestKind::get_status))),
            "the dish refused the connection at that address");

  // Accepted by the kernel, never answered: only the limit ends the call.
  asio::io_context io;
  // Never accepts during the calls, yet connecting succeeds, because the kernel completes
  // connections to a listening socket by itself. So the limit is hit while waiting for the answer,
  // not while connecting.
  asio::ip::tcp::acceptor silent(io, {asio::ip::make_address("127.0.0.1"), 0});
  const auto port = silent.local_endpoint().port();
  // 200 ms keeps the test short; the same limit applies whether the call is made directly or
  // through the readers.
  EXPECT_EQ(failure_of(run(dish_call_timed(dish_at(port, 200ms), DishRequestKind::get_status))), timed_out_text);
  EXPECT_EQ(run(read_dish_status(dish_at(port, 200ms))).error(), timed_out_text);
  EXPECT_EQ(run(read_dish_location(dish_at(port, 200ms))).error(), timed_out_text);

  // Each abandoned call dropped its connection after sending the HTTP/2 preface.
  for (int i = 0; i < 3; ++i) {
    // The connections waited in the kernel's queue, with the bytes already sent on them, so they
    // can still be taken and read after their calls have ended.
    auto abandoned = silent.accept();
    std::string seen;
    boost::system::error_code ec;
    // Reads until the other side closes. A connection left open by its call would block here.
    asio::read(abandoned, asio::dynamic_buffer(seen), ec);
    EXPECT_EQ(ec, asio::error::eof);
    EXPECT_TRUE(seen.starts_with("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n")) << pb::hex(seen.substr(0, 24));
  }
}

TEST(DishConnect, PeerThatSpeaksHttp1) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  const auto port = acceptor.local_endpoint().port();
  // The server needs its own thread because run() occupies this one until the call ends.
  std::thread server([&] {
    auto socket = acceptor.accept();
    std::array<char, 64> preface{};
    boost::system::error_code ec;
    // Waits for 64 bytes, which the client's opening, settings and request exceed, and only then
    // answers in HTTP/1.
    asio::read(socket, asio::buffer(preface), ec);
    asio::write(socket, asio::buffer(std::string_view("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n")), ec);
  });
  const auto text = failure_of(run(dish_call_timed(dish_at(port, 5s), DishRequestKind::get_status)));
  // Joined before the check, since destroying a running thread object ends the program.
  server.join();
  // Only the beginning is compared; the rest is nghttp2's own wording.
  EXPECT_TRUE(text.starts_with("the dish did not speak HTTP/2: ")) << text;
}

}  // namespace
}  // namespace hub
