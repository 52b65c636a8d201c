/*
 * Ties the configuration structs to their JSON form through constant tables. Each table pairs a
 * JSON key with a member pointer and marks it required or defaulted; a spec wraps the table with
 * the record's name and the least number of positional values. Callers reach a spec through the
 * `record_spec` overload picked by the struct's type, while the tables themselves stay private
 * here.
 */
#include "hub/core/config_records.hpp"

namespace hub {

namespace {

using json::defaulted;
using json::required;

constexpr json::MemberSpec member_key_members[] = {
    required<&MemberKey::key>("key"),
    required<&MemberKey::uid>("uid"),
    required<&MemberKey::role>("role"),
};

// Listed in the order the struct declares its members, as in the other tables; a positional record
// depends on that order, so moving a row changes which member a value lands in.
constexpr json::MemberSpec router_members[] = {
    defaulted<&RouterConfig::id>("id"),
    defaulted<&RouterConfig::vendor>("vendor"),
    defaulted<&RouterConfig::name>("name"),
    defaulted<&RouterConfig::host>("host"),
    defaulted<&RouterConfig::port>("port"),
    defaulted<&RouterConfig::username>("username"),
    defaulted<&RouterConfig::password>("password"),
    defaulted<&RouterConfig::agentToken>("agentToken"),
    defaulted<&RouterConfig::gpsEnabled>("gpsEnabled"),
    defaulted<&RouterConfig::gpsDevId>("gpsDevId"),
    defaulted<&RouterConfig::pollSecs>("pollSecs"),
    defaulted<&RouterConfig::enabled>("enabled"),
};

constexpr json::MemberSpec gps_members[] = {
    defaulted<&GpsConfig::kind>("kind"),         defaulted<&GpsConfig::host>("host"),
    defaulted<&GpsConfig::port>("port"),         defaulted<&GpsConfig::username>("username"),
    defaulted<&GpsConfig::password>("password"), defaulted<&GpsConfig::devId>("devId"),
    defaulted<&GpsConfig::enabled>("enabled"),   defaulted<&GpsConfig::protocol>("protocol"),
};

constexpr json::MemberSpec linktap_members[] = {
    defaulted<&LinkTapConfig::host>("host"),
    defaulted<&LinkTapConfig::gwId>("gwId"),
    defaulted<&LinkTapConfig::devIds>("devIds"),
};

constexpr json::MemberSpec hook_members[] = {
    required<&DesiredHook::event>("event"),
    required<&DesiredHook::urls>("urls"),
};

// `hooks` may be left out, but a hook that is given still needs both `event` and `urls`, since its
// own table requires them.
constexpr json::MemberSpec sensor_job_members[] = {
    defaulted<&SensorJob::id>("id"),         defaulted<&SensorJob::hosts>("hosts"),
    defaulted<&SensorJob::hooks>("hooks"),   defaulted<&SensorJob::password>("password"),
    defaulted<&SensorJob::bleOff>("bleOff"), defaulted<&SensorJob::addedAt>("addedAt"),
};

// Records whose members all have defaults may stop their positional form early; the others need
// every value.
constexpr json::RecordSpec member_key_spec{"MemberKey", member_key_members, 3};
constexpr json::RecordSpec router_spec{"RouterConfig", router_members, 0};
constexpr json::RecordSpec gps_spec{"GpsConfig", gps_members, 0};
constexpr json::RecordSpec linktap_spec{"LinkTapConfig", linktap_members, 0};
// The 2 matches the two required rows above: one value alone, an event without its urls, is too
// few. A further required member must raise it.
constexpr json::RecordSpec hook_spec{"DesiredHook", hook_members, 2};
constexpr json::RecordSpec sensor_job_spec{"SensorJob", sensor_job_members, 0};

}  // namespace

// The argument carries only a type, so choosing a spec needs no record at hand. The returned
// reference stays valid for the whole run, because the specs are constants at namespace scope.
const json::RecordSpec& record_spec(std::type_identity<MemberKey>) {
  return member_key_spec;
}
const json::RecordSpec& record_spec(std::type_identity<RouterConfig>) {
  return router_spec;
}
const json::RecordSpec& record_spec(std::type_identity<GpsConfig>) {
  return gps_spec;
}
const json::RecordSpec& record_spec(std::type_identity<LinkTapConfig>) {
  return linktap_spec;
}
const json::RecordSpec& record_spec(std::type_identity<DesiredHook>) {
  return hook_spec;
}
const json::RecordSpec& record_spec(std::type_identity<SensorJob>) {
  return sensor_job_spec;
}

}  // namespace hub
