/*
 * Maps each JSON body onto its struct through constant tables that say which member fills which
 * field and whether it may be left off. A member table feeds a record spec, which adds the
 * struct's name as fault texts show it and the shortest array the positional form accepts. A
 * record_spec overload then hands that spec out by type, so asking for it needs no object of the
 * body type. The tables have static storage, so the returned references hold for the whole run.
 */
#include "hub/core/request_bodies.hpp"

namespace hub {

namespace {

using json::defaulted;
using json::optional;
using json::required;

constexpr json::MemberSpec keys_resp_members[] = {required<&KeysResp::keys>("keys")};

// The order here is the positional order, so moving a line changes what an array body means.
// linktapHost stands last so that arrays of six values, which end at webUiEnabled, still read.
constexpr json::MemberSpec config_req_members[] = {
    optional<&ConfigReq::name>("name"),
    optional<&ConfigReq::heartbeatSecs>("heartbeatSecs"),
    optional<&ConfigReq::noncePingSecs>("noncePingSecs"),
    optional<&ConfigReq::enabled>("enabled"),
    optional<&ConfigReq::shellySecret>("shellySecret"),
    optional<&ConfigReq::webUiEnabled>("webUiEnabled"),
    optional<&ConfigReq::linktapHost>("linktapHost"),
};

constexpr json::MemberSpec token_req_members[] = {required<&TokenReq::token>("token")};

constexpr json::MemberSpec watch_req_members[] = {optional<&WatchReq::leaseSec>("leaseSec")};

constexpr json::MemberSpec bootstrap_req_members[] = {
    required<&BootstrapReq::vid>("vid"),
    required<&BootstrapReq::name>("name"),
    required<&BootstrapReq::token>("token"),
    optional<&BootstrapReq::heartbeatSecs>("heartbeatSecs"),
};

constexpr json::MemberSpec valve_req_members[] = {
    required<&ValveReq::devId>("devId"),
    required<&ValveReq::action>("action"),
    optional<&ValveReq::durationSecs>("durationSecs"),
    optional<&ValveReq::volumeCapL>("volumeCapL"),
    optional<&ValveReq::mode>("mode"),
    optional<&ValveReq::resumeNormal>("resumeNormal"),
    optional<&ValveReq::deliberate>("deliberate"),
};

// Positional order runs left to right, then down: kind, host, port, username. A defaulted member
// that is absent leaves its field empty, but an explicit null is refused, while an optional member
// takes null as absent.
constexpr json::MemberSpec gps_req_members[] = {
    defaulted<&GpsReq::kind>("kind"),        defaulted<&GpsReq::host>("host"),
    optional<&GpsReq::port>("port"),         optional<&GpsReq::username>("username"),
    optional<&GpsReq::password>("password"), defaulted<&GpsReq::devId>("devId"),
    optional<&GpsReq::enabled>("enabled"),   optional<&GpsReq::protocol>("protocol"),
};

constexpr json::MemberSpec router_req_members[] = {
    defaulted<&RouterReq::action>("action"),
    defaulted<&RouterReq::id>("id"),
    optional<&RouterReq::vendor>("vendor"),
    optional<&RouterReq::name>("name"),
    optional<&RouterReq::host>("host"),
    optional<&RouterReq::port>("port"),
    optional<&RouterReq::username>("username"),
    optional<&RouterReq::password>("password"),
    optional<&RouterReq::agentToken>("agentToken"),
    optional<&RouterReq::gpsEnabled>("gpsEnabled"),
    optional<&RouterReq::gpsDevId>("gpsDevId"),
    optional<&RouterReq::pollSecs>("pollSecs"),
    optional<&RouterReq::enabled>("enabled"),
    optional<&RouterReq::mode>("mode"),
    optional<&RouterReq::apn>("apn"),
    optional<&RouterReq::path>("path"),
};

// Leaving off hosts or hooks gives an empty list, and the endpoint cannot tell that from a list
// sent empty.
constexpr json::MemberSpec sensor_req_members[] = {
    defaulted<&SensorReq::action>("action"),    defaulted<&SensorReq::id>("id"),
    defaulted<&SensorReq::hosts>("hosts"),      defaulted<&SensorReq::hooks>("hooks"),
    optional<&SensorReq::password>("password"), optional<&SensorReq::bleOff>("bleOff"),
};

// The last number is how many values the positional form needs: bodies whose members may all be
// left off take an array of any length up to their member count.
constexpr json::RecordSpec keys_resp_spec{"KeysResp", keys_resp_members, 1};
// Six of the seven members: an array may stop before linktapHost, but not earlier.
constexpr json::RecordSpec config_req_spec{"ConfigReq", config_req_members, 6};
constexpr json::RecordSpec token_req_spec{"TokenReq", token_req_members, 1};
constexpr json::RecordSpec watch_req_spec{"WatchReq", watch_req_members, 0};
// heartbeatSecs may be missing from an object, yet an array must fill all four places.
constexpr json::RecordSpec bootstrap_req_spec{"BootstrapReq", bootstrap_req_members, 4};
// Six of seven again: only deliberate, the last member, may be left off an array.
constexpr json::RecordSpec valve_req_spec{"ValveReq", valve_req_members, 6};
constexpr json::RecordSpec gps_req_spec{"GpsReq", gps_req_members, 0};
constexpr json::RecordSpec router_req_spec{"RouterReq", router_req_members, 0};
constexpr json::RecordSpec sensor_req_spec{"SensorReq", sensor_req_members, 0};
constexpr json::RecordSpec ignore_spec{"Ignore", {}, 0};

}  // namespace

// The tag's template argument makes hub an associated namespace, so an unqualified call in a
// template finds the right overload by argument-dependent lookup.
const json::RecordSpec& record_spec(std::type_identity<KeysResp>) {
  return keys_resp_spec;
}
const json::RecordSpec& record_spec(std::type_identity<ConfigReq>) {
  return config_req_spec;
}
const json::RecordSpec& record_spec(std::type_identity<TokenReq>) {
  return token_req_spec;
}
const json::RecordSpec& record_spec(std::type_identity<WatchReq>) {
  return watch_req_spec;
}
const json::RecordSpec& record_spec(std::type_identity<BootstrapReq>) {
  return bootstrap_req_spec;
}
const json::RecordSpec& record_spec(std::type_identity<ValveReq>) {
  return valve_req_spec;
}
const json::RecordSpec& record_spec(std::type_identity<GpsReq>) {
  return gps_req_spec;
}
const json::RecordSpec& record_spec(std::type_identity<RouterReq>) {
  return router_req_spec;
}
const json::RecordSpec& record_spec(std::type_identity<SensorReq>) {
  return sensor_req_spec;
}
const json::RecordSpec& record_spec(std::type_identity<Ignore>) {
  return ignore_spec;
}

}  // namespace hub
