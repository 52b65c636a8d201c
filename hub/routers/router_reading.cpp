#include "hub/routers/router_reading.hpp"

#include <cmath>

namespace hub {

namespace {

template <class T>
void put(JsonOut& object, const char* name, const std::optional<T>& value) {
  if (value) object[name] = *value;
}

// Real numbers: written as they are (the shortest text that reads back), null when not finite.
void put_real(JsonOut& object, const char* name, const std::optional<double>& value) {
  if (!value) return;
  if (std::isfinite(*value)) {
    object[name] = *value;
  } else {
    object[name] = nullptr;
  }
}

template <class View>
void put_view(JsonOut& object, const char* name, const std::optional<View>& view, JsonOut (*writer)(const View&)) {
  if (view) object[name] = writer(*view);
}

}  // namespace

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

WanView uplink_up(std::string kind, std::optional<std::string> ip) {
  WanView view;
  view.wan = std::move(kind);
  view.ip = std::move(ip);
  view.up = true;
  view.upKnown = true;
  return view;
}

WanView no_uplink(bool every_link_down) {
  WanView view;
  view.wan = "none";
  view.upKnown = every_link_down;
  return view;
}

RouterReading clone_router_record(const RouterReading& reading) {
  return reading;
}

JsonOut write_model_view(const ModelView& view) {
  auto out = JsonOut::object();
  put(out, "model", view.model);
  put(out, "firmware", view.firmware);
  put(out, "mac", view.mac);
  put(out, "serial", view.serial);
  return out;
}

JsonOut write_wan_view(const WanView& view) {
  auto out = JsonOut::object();
  out["wan"] = view.wan;
  out["up"] = view.up;
  out["upKnown"] = view.upKnown;
  put(out, "ip", view.ip);
  put(out, "uptimeS", view.uptimeS);
  return out;
}

JsonOut write_modem_view(const ModemView& view) {
  auto out = JsonOut::object();
  out["sim"] = view.sim;
  put(out, "carrier", view.carrier);
  put(out, "mode", view.mode);
  put_real(out, "rssi", view.rssi);
  put_real(out, "rsrp", view.rsrp);
  put_real(out, "rsrq", view.rsrq);
  put_real(out, "sinr", view.sinr);
  put(out, "connected", view.connected);
  put(out, "ip", view.ip);
  put(out, "txBytes", view.txBytes);
  put(out, "rxBytes", view.rxBytes);
  return out;
}

void write_dish_gps_sats(JsonOut& object, const std::optional<std::uint32_t>& sats) {
  put(object, "gpsSats", sats);
}

JsonOut write_dish_view(const DishView& view) {
  auto out = JsonOut::object();
  put(out, "uptimeS", view.uptimeS);
  put_real(out, "obstructionPct", view.obstructionPct);
  put(out, "obstructed", view.obstructed);
  put(out, "outage", view.outage);
  put_real(out, "latencyMs", view.latencyMs);
  put_real(out, "lossPct", view.lossPct);
  put_real(out, "downMbps", view.downMbps);
  put_real(out, "upMbps", view.upMbps);
  put_real(out, "signalPct", view.signalPct);
  out["alerts"] = view.alerts;
  put(out, "stowRequested", view.stowRequested);
  put(out, "gpsValid", view.gpsValid);
  write_dish_gps_sats(out, view.gpsSats);
  return out;
}

JsonOut write_fix_view(const FixView& view) {
  auto out = JsonOut::object();
  put_real(out, "lat", std::optional<double>(view.lat));
  put_real(out, "lon", std::optional<double>(view.lon));
  put_real(out, "acc", view.acc);
  return out;
}

JsonOut write_apn_view(const ApnView& view) {
  auto out = JsonOut::object();
  out["mode"] = view.mode;
  put(out, "apn", view.apn);
  return out;
}

void write_reading_gps_supported(JsonOut& object, const std::optional<GpsSupport>& support) {
  if (support) write_tristate_member(object, "gpsSupported", *support);
}

void write_reading_fix(JsonOut& object, const std::optional<FixView>& fix) {
  put_view(object, "fix", fix, write_fix_view);
}

void write_reading_dish(JsonOut& object, const std::optional<DishView>& dish) {
  put_view(object, "dish", dish, write_dish_view);
}

void write_reading_apn(JsonOut& object, const std::optional<ApnView>& apn) {
  put_view(object, "apn", apn, write_apn_view);
}

JsonOut write_probe_view(const RouterReading& reading) {
  auto out = JsonOut::object();
  out["atMs"] = reading.atMs;
  put(out, "okAtMs", reading.okAtMs);
  put_view(out, "probe", reading.probe, write_model_view);
  put_view(out, "modem", reading.modem, write_modem_view);
  put_view(out, "wan", reading.wan, write_wan_view);
  write_reading_dish(out, reading.dish);
  put(out, "gpsEnabled", reading.gpsEnabled);
  write_reading_gps_supported(out, reading.gpsSupported);
  write_reading_fix(out, reading.fix);
  put(out, "gpsFixOk", reading.gpsFixOk);
  put(out, "fixAtMs", reading.fixAtMs);
  write_reading_apn(out, reading.apn);
  put(out, "error", reading.error);
  return out;
}

void write_tristate_member(JsonOut& object, std::string_view name, GpsSupport support) {
  object[std::string(name)] = gps_support_text(support);
}

void write_tristate_member(JsonOut& object, std::string_view name, const std::optional<GpsSupport>& support) {
  if (support) {
    write_tristate_member(object, name, *support);
  } else {
    object[std::string(name)] = nullptr;
  }
}

}  // namespace hub
