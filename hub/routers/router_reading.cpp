/*
 * Describes to the JSON writer how each router view is written, and builds the few values that
 * readers of different vendors share. Each table pairs a struct member with its written name, a
 * RecordSpec wraps the table, and the `record_spec` overload picked by the type tag hands it out.
 * RouterReading holds the other views as members, so writing one reading draws on their specs too.
 * The specs are constants, so nothing here changes at run time.
 */
#include "hub/routers/router_reading.hpp"

namespace hub {

namespace {

using json::shown;
using json::when_present;

// No member is required, so a model of which nothing was learned is written as `{}`.
constexpr json::MemberSpec model_members[] = {
    when_present<&ModelView::model>("model"),
    when_present<&ModelView::firmware>("firmware"),
    when_present<&ModelView::mac>("mac"),
    when_present<&ModelView::serial>("serial"),
};

// `up` and `upKnown` are both written even when false: a reader needs the pair to tell a link that
// is down from one whose state is not known.
constexpr json::MemberSpec wan_members[] = {
    shown<&WanView::wan>("wan"),
    shown<&WanView::up>("up"),
    shown<&WanView::upKnown>("upKnown"),
    when_present<&WanView::ip>("ip"),
    when_present<&WanView::uptimeS>("uptimeS"),
};

// `sim` has a default of `unknown` and is written each time; a figure the router did not give
// leaves no trace.
constexpr json::MemberSpec modem_members[] = {
    shown<&ModemView::sim>("sim"),
    when_present<&ModemView::carrier>("carrier"),
    when_present<&ModemView::mode>("mode"),
    when_present<&ModemView::rssi>("rssi"),
    when_present<&ModemView::rsrp>("rsrp"),
    when_present<&ModemView::rsrq>("rsrq"),
    when_present<&ModemView::sinr>("sinr"),
    when_present<&ModemView::connected>("connected"),
    when_present<&ModemView::ip>("ip"),
    when_present<&ModemView::txBytes>("txBytes"),
    when_present<&ModemView::rxBytes>("rxBytes"),
};

// The outage bookkeeping after `gpsSats` is never shown.
constexpr json::MemberSpec dish_members[] = {
    when_present<&DishView::uptimeS>("uptimeS"),
    when_present<&DishView::obstructionPct>("obstructionPct"),
    when_present<&DishView::obstructed>("obstructed"),
    when_present<&DishView::outage>("outage"),
    when_present<&DishView::latencyMs>("latencyMs"),
    when_present<&DishView::lossPct>("lossPct"),
    when_present<&DishView::downMbps>("downMbps"),
    when_present<&DishView::upMbps>("upMbps"),
    when_present<&DishView::signalPct>("signalPct"),
    shown<&DishView::alerts>("alerts"),
    when_present<&DishView::stowRequested>("stowRequested"),
    when_present<&DishView::gpsValid>("gpsValid"),
    when_present<&DishView::gpsSats>("gpsSats"),
};

// An accuracy that was not given is left out, while one that is infinite is present and so written
// as null.
constexpr json::MemberSpec fix_members[] = {
    shown<&FixView::lat>("lat"),
    shown<&FixView::lon>("lon"),
    when_present<&FixView::acc>("acc"),
};

constexpr json::MemberSpec apn_members[] = {
    shown<&ApnView::mode>("mode"),
    when_present<&ApnView::apn>("apn"),
};

// Presence, not truth, decides: a `gpsFixOk` of false is written, an empty one is not. A new
// reading is therefore `{"atMs":0}`.
constexpr json::MemberSpec reading_members[] = {
    shown<&RouterReading::atMs>("atMs"),
    when_present<&RouterReading::okAtMs>("okAtMs"),
    when_present<&RouterReading::probe>("probe"),
    when_present<&RouterReading::modem>("modem"),
    when_present<&RouterReading::wan>("wan"),
    when_present<&RouterReading::dish>("dish"),
    when_present<&RouterReading::gpsEnabled>("gpsEnabled"),
    when_present<&RouterReading::gpsSupported>("gpsSupported"),
    when_present<&RouterReading::fix>("fix"),
    when_present<&RouterReading::gpsFixOk>("gpsFixOk"),
    when_present<&RouterReading::fixAtMs>("fixAtMs"),
    when_present<&RouterReading::apn>("apn"),
    when_present<&RouterReading::error>("error"),
};

// The specs refer to the tables above, so a new table has to stand before its spec, and a new view
// also needs its own `record_spec` overload.
constexpr json::RecordSpec model_spec{"ModelView", model_members, 0};
constexpr json::RecordSpec wan_spec{"WanView", wan_members, 0};
constexpr json::RecordSpec modem_spec{"ModemView", modem_members, 0};
constexpr json::RecordSpec dish_spec{"DishView", dish_members, 0};
constexpr json::RecordSpec fix_spec{"FixView", fix_members, 0};
constexpr json::RecordSpec apn_spec{"ApnView", apn_members, 0};
constexpr json::RecordSpec reading_spec{"RouterReading", reading_members, 0};

}  // namespace

// The tag carries only a type for overload choice. The reference is to a constant of static
// storage, so it stays valid for the whole run.
const json::RecordSpec& record_spec(std::type_identity<ModelView>) {
  return model_spec;
}
const json::RecordSpec& record_spec(std::type_identity<WanView>) {
  return wan_spec;
}
const json::RecordSpec& record_spec(std::type_identity<ModemView>) {
  return modem_spec;
}
const json::RecordSpec& record_spec(std::type_identity<DishView>) {
  return dish_spec;
}
const json::RecordSpec& record_spec(std::type_identity<FixView>) {
  return fix_spec;
}
const json::RecordSpec& record_spec(std::type_identity<ApnView>) {
  return apn_spec;
}
const json::RecordSpec& record_spec(std::type_identity<RouterReading>) {
  return reading_spec;
}

// With no default case a compiler can warn about an enumerator added later; a value outside the
// enumerators also ends as `unknown`.
std::string_view gps_support_text(GpsSupport support) {
  switch (support) {
    case GpsSupport::yes:
      return "yes";
    case GpsSupport::no:
      return "no";
    case GpsSupport::unknown:
      break;
  }
  return "unknown";
}

// An empty `ip` is allowed and then not written. `uptimeS` stays empty, for the caller to fill in
// if the device gave it.
WanView uplink_up(std::string kind, std::optional<std::string> ip) {
  WanView view;
  view.wan = std::move(kind);
  view.ip = std::move(ip);
  view.up = true;
  view.upKnown = true;
  return view;
}

// `up` keeps its default of false either way. If one of two links reports down and the other's
// state is unreadable, the caller passes false and the view says down but not known.
WanView no_uplink(bool every_link_down) {
  WanView view;
  view.wan = "none";
  view.upKnown = every_link_down;
  return view;
}

// The copy is made during this call, so a caller sharing the reading with other threads has to
// hold the lock until it returns.
RouterReading clone_router_record(const RouterReading& reading) {
  return reading;
}

}  // namespace hub
