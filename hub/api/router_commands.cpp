/*
 * Turns one JSON request into one router action and one reply. A call is parsed, checked against
 * the caller's role, given its own HTTP client and then sent by its action word to a handler;
 * actions on a stored router first pass through a shared step that loads the record, its pin and
 * its client. Handlers talk to the router without holding the config lock, then take it, load
 * hub.json again and save only their own change. Latest readings live apart in the context's map
 * under their own lock, and the poll is woken when a change should be seen soon.
 */
#include "hub/api/router_commands.hpp"

#include <functional>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "hub/api/json_replies.hpp"
#include "hub/api/status_view.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/json_record.hpp"
#include "hub/core/request_bodies.hpp"
#include "hub/core/text.hpp"
#include "hub/routers/router_client.hpp"
#include "hub/routers/router_operations.hpp"
#include "hub/routers/router_pins.hpp"
#include "hub/routers/router_status.hpp"
#include "hub/routers/router_vendors.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {

namespace asio = boost::asio;

namespace {

// These refusals are shared by several handlers and compared word for word by the tests, so a
// change of wording shows to members and breaks those comparisons.
constexpr std::string_view no_such_router = "no managed router with that id";
constexpr std::string_view password_needed = "the router's admin password is required";
constexpr std::string_view device_id_needed = "gpsDevId (the ovi_gps_… record) is required when gpsEnabled";
constexpr std::string_view no_gps = "this router reports that it has no GPS, so GPS cannot be turned on for it";

std::string trimmed(std::string_view text) {
  return std::string(trim_unicode(text));
}

// An absent text and an empty one count the same, which lets a form send "" to mean unchanged. The
// text is not trimmed, so a password made of blanks still counts as given.
bool given(const std::optional<std::string>& text) {
  return text && !text->empty();
}

// The pointer reaches into config.routers, so it holds only while that config lives and its list
// is not grown or shrunk. With duplicate ids the first one wins; null means no match.
RouterConfig* find_router(HubConfig& config, std::string_view id) {
  for (auto& router : config.routers) {
    if (router.id == id) return &router;
  }
  return nullptr;
}

ApiReply ok_reply() {
  nlohmann::json reply = nlohmann::json::object();
  reply["ok"] = true;
  return json_reply_value(reply);
}

// The members an "add" sets on a record, each only when the request has it; an empty password or
// agent token keeps the stored one. A router that is not signed in to (the dish) keeps no
// credentials.
void merge_add_request(RouterConfig& record, const RouterReq& req) {
  // The vendor is kept trimmed and in lower case, so " Peplink " is stored as "peplink" and
  // compares equal to the stored value in later checks.
  if (req.vendor) record.vendor = ascii_lower(trim_unicode(*req.vendor));
  // Covers both a new record without a vendor and a vendor sent as blanks, which trims to an empty
  // string here.
  if (record.vendor.empty()) record.vendor = "cradlepoint";
  if (auto name = trimmed_text(req.name)) record.name = std::move(*name);
  if (auto host = trimmed_text(req.host)) record.host = std::move(*host);
  if (auto username = trimmed_text(req.username)) record.username = std::move(*username);
  if (auto gpsDevId = trimmed_text(req.gpsDevId)) record.gpsDevId = std::move(*gpsDevId);
  if (req.port) record.port = *req.port;
  if (req.gpsEnabled) record.gpsEnabled = *req.gpsEnabled;
  if (req.pollSecs) record.pollSecs = *req.pollSecs;
  if (req.enabled) record.enabled = *req.enabled;
  if (given(req.password)) record.password = *req.password;
  if (given(req.agentToken)) record.agentToken = *req.agentToken;
  // This has to come after the credentials are merged above, or a password sent along with such a
  // vendor would be stored after all.
  if (!router_signs_in(record.vendor)) {
    record.username.clear();
    record.password.clear();
  }
}

// Returns a clone made under the read lock, so the caller can go on to slow network calls without
// holding the map. No entry gives nullopt, which is different from a blank reading.
asio::awaitable<std::optional<RouterReading>> copy_reading(HubContext& ctx, const std::string& id) {
  auto readings = co_await ctx.router_readings.read();
  const auto found = readings->find(id);
  if (found == readings->end()) co_return std::nullopt;
  co_return clone_router_record(found->second);
}

// Changes the router's reading, inserting a blank one when it has none.
asio::awaitable<void> change_reading(HubContext& ctx, const std::string& id,
                                     const std::function<void(RouterReading&)>& change) {
  // The write guard is held while the change runs. The change is a plain function and cannot
  // suspend, so no other coroutine on this thread sees a half-made reading.
  auto readings = co_await ctx.router_readings.write();
  change((*readings)[id]);
}

// Builds the reply from the given config and whatever reading is stored at this moment, so a
// handler that alters the reading must do so before calling this.
asio::awaitable<ApiReply> router_reply(HubContext& ctx, const RouterConfig& router) {
  auto reading = co_await copy_reading(ctx, router.id);
  co_return json_reply_router(router_view(router, reading));
}

// After a sign-in: the key the router showed becomes its pin, replacing the address's pin when the
// member entered the password with this request, else only when none is pinned yet. A router
// whose key cannot be kept keeps nothing of the request.
std::optional<ApiReply> pin_after_sign_in(HubContext& ctx, const RouterClient& client, const RouterConfig& router,
                                          bool password_supplied) {
  // The client must already have signed in, since the key to pin is the one it saw. Callers hold
  // the config lock and call this before saving, so a failure here leaves hub.json as it was.
  auto pinned =
      password_supplied ? pin_router_client(ctx.state_base, client) : pin_router_on_first_use(ctx.state_base, client);
  if (pinned) return std::nullopt;
  log_line(
      fmt::format("routers: {} '{}' - could not keep its certificate: {}", router.host, router.name, pinned.error()));
  return api_error_reply(500, fmt::format("could not keep the router's certificate: {}", pinned.error()));
}

// Everything a command needs for one call.
struct Call {
  // All members are references to objects in run_router_command's coroutine frame. They stay valid
  // because each handler is awaited there; a handler started detached would outlive them.
  HubContext& ctx;
  const MemberIdentity& member;
  const RouterReq& req;
  const std::string& word;
  const LanHttpClient& http;
};

// Works in three steps: check the request against the stored record, try the router over the
// network without the lock, then merge the request into a freshly loaded config and save. Nothing
// is stored unless the router was identified, and the same action both adds and updates, depending
// on whether the id is known.
asio::awaitable<ApiReply> add_router(const Call& call) {
  auto& ctx = call.ctx;
  const auto& req = call.req;
  const std::string id = trimmed(req.id);
  if (id.empty()) co_return api_error_reply(422, "id is required");

  HubConfig config = load_hub_config(ctx.state_base);
  const RouterConfig* stored = find_router(config, id);
  const bool updated = stored != nullptr;
  // Starts from a copy of the stored record, or defaults for a new id, so members missing from the
  // request keep their values and the original stays at hand for the comparison below.
  RouterConfig record = router_config_or_default(stored ? std::optional(*stored) : std::nullopt);
  record.id = id;
  // The vendor is settled before the rest of the merge so that an unknown one is refused first,
  // even when the host is missing too.
  if (req.vendor) record.vendor = ascii_lower(trim_unicode(*req.vendor));
  if (record.vendor.empty()) record.vendor = "cradlepoint";
  if (!is_known_vendor(record.vendor)) {
    co_return api_error_reply(422, fmt::format("this hub cannot manage a '{}' router yet", record.vendor));
  }
  merge_add_request(record, req);
  if (record.host.empty()) co_return api_error_reply(422, "host is required");
  const bool password_supplied = given(req.password);
  if (router_signs_in(record.vendor)) {
    // A stored password goes only where it was entered for: a new address or vendor needs it again.
    const bool moved =
        stored && (record.host != stored->host || record.port != stored->port || record.vendor != stored->vendor);
    // For example, a router stored on port 18380 and sent again with port 18399 and no password
    // counts as moved and gets 422, although the merged record still holds the old password. This
    // runs before any client is built, so nothing has gone to the new address.
    if (record.password.empty() || (moved && !password_supplied)) co_return api_error_reply(422, password_needed);
  }
  if (record.gpsEnabled && record.gpsDevId.empty()) co_return api_error_reply(422, device_id_needed);

  // Stays empty when the member entered the password now: whatever key the router shows is then
  // accepted for this sign-in and pinned afterwards. Without a password the stored pin goes into
  // the client, which is what limits where the stored password is sent.
  std::optional<std::string> pin;
  if (!password_supplied) {
    auto stored_pin = stored_router_pin(ctx.state_base, record);
    if (!stored_pin) co_return api_error_reply(500, stored_pin.error());
    pin = std::move(*stored_pin);
  }
  auto client = router_client_for_record(call.http, record, std::move(pin));
  if (!client) co_return api_error_reply(422, client.error());
  // The first contact with the router. A failure ends the command with 502 before any lock is
  // taken or file written.
  auto model = co_await identify_router(*client);
  if (!model) co_return api_error_reply(502, model.error());
  // Falls back to a name made from the model, so it can only happen once the router has been
  // identified.
  if (record.name.empty()) record.name = default_router_name(model->model);

  const auto location = co_await read_router_location(*client, true);
  // A router that gives no answer on GPS support counts as unknown, not as no, and the check below
  // lets unknown pass.
  const GpsSupport support = location.gpsSupported.value_or(GpsSupport::unknown);
  // Only a request that itself asks for GPS is refused. An absent gpsEnabled does not equal true,
  // so renaming a router whose stored record has GPS on is not blocked here.
  if (support == GpsSupport::no && req.gpsEnabled == true) co_return api_error_reply(422, no_gps);
  if (record.gpsEnabled) {
    // A failure to switch is logged and the add goes on, so the saved record can say GPS is on
    // while the router has yet to be switched.
    if (auto on = co_await set_router_gps(*client, true); !on) {
      log_line(fmt::format("routers: {} - could not switch the router's GPS on: {}", record.host, on.error()));
    }
  }

  RouterConfig saved;
  {
    // The lock is held from this load to the save. The config loaded at the start may be out of
    // date after the network calls, and saving that one would undo what other commands wrote
    // meanwhile.
    auto guard = co_await ctx.config_lock.lock();
    HubConfig fresh = load_hub_config(ctx.state_base);
    if (RouterConfig* current = find_router(fresh, id)) {
      // The change is applied to the record as it is now, so that a sign-in or GPS change made
      // meanwhile by another command is kept.
      RouterConfig changed = *current;
      merge_add_request(changed, req);
      // The current record may still lack a name when the request sends none; the name found
      // above, from the record or the model, then fills in.
      if (changed.name.empty()) changed.name = record.name;
      *current = changed;
      saved = std::move(changed);
    } else {
      // Reached for a new id, and also when the router was removed while the sign-in ran; the
      // complete record is then stored again.
      fresh.routers.push_back(record);
      saved = record;
    }
    // Pinning comes before the save on purpose: if the key cannot be kept, the command returns 500
    // with hub.json untouched.
    if (auto refused = pin_after_sign_in(ctx, *client, saved, password_supplied)) co_return std::move(*refused);
    if (auto done = save_hub_config(ctx.state_base, fresh); !done) co_return api_error_reply(500, done.error());
  }
  log_line(fmt::format("routers: {} '{}' at {} {} (gps {})", saved.vendor, saved.name, saved.host,
                       updated ? "updated" : "added", saved.gpsEnabled ? "on" : "off"));
  // Done after the save, so a refused add leaves no reading behind. Only the probe and GPS support
  // are set; the other fields of an existing reading stay.
  co_await change_reading(ctx, id, [&](RouterReading& reading) {
    reading.probe = *model;
    reading.gpsSupported = support;
  });
  ctx.router_wake.notify_one();
  co_return co_await router_reply(ctx, saved);
}

asio::awaitable<ApiReply> remove_router(const Call& call) {
  auto& ctx = call.ctx;
  const std::string id = trimmed(call.req.id);
  {
    auto guard = co_await ctx.config_lock.lock();
    HubConfig config = load_hub_config(ctx.state_base);
    std::vector<RouterConfig> removed;
    // Takes out every record with this id, and keeps copies because their addresses are needed to
    // drop the pins once the list no longer holds them.
    std::erase_if(config.routers, [&](const RouterConfig& router) {
      if (router.id != id) return false;
      removed.push_back(router);
      return true;
    });
    if (removed.empty()) co_return api_error_reply(404, no_such_router);
    // The save comes before the pins are dropped, so a failed save leaves both the routers and
    // their pins in place. The pin step gets the remaining routers, since one of them may share
    // the address.
    if (auto done = save_hub_config(ctx.state_base, config); !done) co_return api_error_reply(500, done.error());
    // Its certificate is trusted no more: a router added again at that address is trusted anew.
    for (const auto& router : removed) (void)forget_router_pin(ctx.state_base, router, config.routers);
  }
  {
    auto readings = co_await ctx.router_readings.write();
    // Erasing an id that has no reading does nothing, so a router that was never read can be
    // removed as well.
    readings->erase(id);
  }
  log_line(fmt::format("routers: {} removed", id));
  co_return ok_reply();
}

// Tries a router from the request alone: nothing is stored, pinned or put in the readings, and the
// client gets no pin to compare with.
asio::awaitable<ApiReply> probe_router(const Call& call) {
  const auto& req = call.req;
  // The default applies only when the vendor is absent. A vendor sent as "  " trims to "" and is
  // refused as unknown, unlike in add, where it becomes the default.
  const std::string vendor = ascii_lower(trim_unicode(req.vendor.value_or("cradlepoint")));
  if (!is_known_vendor(vendor)) {
    co_return api_error_reply(422, fmt::format("this hub cannot manage a '{}' router yet", vendor));
  }
  const std::string host = trimmed(req.host.value_or(""));
  if (host.empty()) co_return api_error_reply(422, "host is required");
  const std::string username = req.username.value_or("");
  const std::string password = req.password.value_or("");
  auto client = router_client_for_vendor(call.http, vendor, {host, req.port.value_or(0), username, password, {}});
  if (!client) co_return api_error_reply(422, client.error());
  auto model = co_await identify_router(*client);
  if (!model) co_return api_error_reply(502, model.error());
  RouterProbe probe;
  probe.probe = std::move(*model);
  // A failed uplink read only leaves modem, wan and dish unset. The probe still succeeds, because
  // identifying the router already proved the address and sign-in.
  if (auto uplink = co_await read_router_wan(*client)) {
    probe.modem = std::move(uplink->modem);
    probe.wan = std::move(uplink->wan);
    probe.dish = std::move(uplink->dish);
  }
  const auto location = co_await read_router_location(*client, true);
  probe.gpsEnabled = location.gpsEnabled;
  if (location.fix) probe.fix = fix_view(*location.fix);
  probe.gpsSupported = location.gpsSupported.value_or(GpsSupport::unknown);
  probe.capabilities = router_capabilities(vendor);
  co_return json_reply_router_probe(probe);
}

// Reads the router now and stores the outcome, good or bad. A failed read is still answered with
// 200, with the error inside the state, so callers must look there rather than at the status.
asio::awaitable<ApiReply> refresh_router(const Call& call, const RouterConfig& router, const RouterClient& client) {
  auto& ctx = call.ctx;
  auto stored = co_await copy_reading(ctx, router.id);
  // The earlier reading goes in as a copy and the map is locked again only to store the result, so
  // a slow router does not hold up other users of the readings.
  auto reading = co_await read_router_status(client, router, std::move(stored), ctx.wall_now());
  const bool read = !reading.error;
  {
    auto readings = co_await ctx.router_readings.write();
    (*readings)[router.id] = reading;
  }
  if (read) ctx.router_wake.notify_one();
  co_return json_reply_router(router_view(router, reading));
}

// The path check's refusals ("read takes…", "that is not…", "a path is…") are the member's to
// mend; every other failure is the router's.
bool is_path_refusal(std::string_view sentence) {
  return sentence.starts_with("read takes") || sentence.starts_with("that is not") || sentence.starts_with("a path is");
}

asio::awaitable<ApiReply> read_router_path(const Call& call, const RouterClient& client) {
  auto answer = co_await read_router_raw(client, call.req.path.value_or(""));
  if (!answer) co_return api_error_reply(is_path_refusal(answer.error()) ? 422 : 502, answer.error());
  // The size is that of the compact data alone, without the reply around it. The replace handler
  // matters: with the default one, dump throws on text that is not valid UTF-8. Exactly 262144
  // bytes still passes, 262145 does not.
  const auto size = answer->data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
  if (size > router_read_limit) {
    co_return api_error_reply(
        502, fmt::format("that path answers {} bytes — ask for a narrower one (limit {})", size, router_read_limit));
  }
  nlohmann::json reply = nlohmann::json::object();
  reply["path"] = std::move(answer->path);
  reply["data"] = std::move(answer->data);
  co_return json_reply_value(reply);
}

asio::awaitable<ApiReply> reboot_router(const Call& call, const RouterConfig& router, const RouterClient& client) {
  if (auto done = co_await reboot_managed_router(client); !done) co_return api_error_reply(502, done.error());
  log_line(fmt::format("routers: {} - reboot requested by {}", router.host, call.member.uid));
  co_return ok_reply();
}

asio::awaitable<ApiReply> switch_router_gps(const Call& call, const RouterConfig& router, const RouterClient& client) {
  auto& ctx = call.ctx;
  const auto& req = call.req;
  // A request without gpsEnabled means switch it on.
  const bool on = req.gpsEnabled.value_or(true);
  // A device id that was sent always replaces the stored one, even if it is blank: "  " becomes ""
  // and is refused when switching on, rather than falling back to the stored id.
  const std::string device_id = req.gpsDevId ? trimmed(*req.gpsDevId) : router.gpsDevId;
  if (on) {
    if (device_id.empty()) co_return api_error_reply(422, device_id_needed);
    const auto location = co_await read_router_location(client, true);
    // A definite answer is recorded even when it is no and the command ends, so the member's view
    // learns of it. Without an answer the switch is simply tried.
    if (location.gpsSupported) {
      co_await change_reading(ctx, router.id,
                              [&](RouterReading& reading) { reading.gpsSupported = location.gpsSupported; });
      if (*location.gpsSupported == GpsSupport::no) co_return api_error_reply(422, no_gps);
    }
  }
  // The router is switched first and the config follows, so a router that refuses leaves the
  // stored setting unchanged.
  if (auto done = co_await set_router_gps(client, on); !done) co_return api_error_reply(502, done.error());
  {
    auto guard = co_await ctx.config_lock.lock();
    HubConfig config = load_hub_config(ctx.state_base);
    // The router may have been removed during the network calls; then there is nothing to change
    // and it is not added back.
    if (RouterConfig* current = find_router(config, router.id)) {
      current->gpsEnabled = on;
      current->gpsDevId = device_id;
    }
    if (auto done = save_hub_config(ctx.state_base, config); !done) co_return api_error_reply(500, done.error());
  }
  log_line(fmt::format("routers: {} - GPS switched {}", router.host, on ? "on" : "off"));
  ctx.router_wake.notify_one();
  nlohmann::json reply = nlohmann::json::object();
  reply["ok"] = true;
  reply["gpsEnabled"] = on;
  co_return json_reply_value(reply);
}

// Without a mode this only reads the APN; with one it writes first. The mode is checked before the
// router is contacted.
asio::awaitable<ApiReply> router_apn(const Call& call, const RouterConfig& router, const RouterClient& client) {
  const std::string mode = trimmed(call.req.mode.value_or(""));
  std::string wanted;
  if (!mode.empty()) {
    wanted = ascii_lower(mode);
    if (wanted != "auto" && wanted != "manual") co_return api_error_reply(422, "mode must be auto or manual");
  }
  // The rule is needed even for a write, because its index tells write_router_apn which one to
  // change.
  auto rule = co_await read_router_apn(client);
  if (!rule) co_return api_error_reply(502, rule.error());
  if (!wanted.empty()) {
    const std::string apn = trimmed(call.req.apn.value_or(""));
    const ApnMode apn_mode = wanted == "manual" ? ApnMode::manual : ApnMode::automatic;
    if (apn_mode == ApnMode::manual && apn.empty()) {
      co_return api_error_reply(502, "an APN name is required for manual mode");
    }
    if (auto put = co_await write_router_apn(client, rule->index, apn_mode, apn); !put) {
      co_return api_error_reply(502, put.error());
    }
    // Read again so that the reading and the reply show what the router now holds, not what was
    // asked for.
    rule = co_await read_router_apn(client);
    if (!rule) co_return api_error_reply(502, rule.error());
  }
  co_await change_reading(call.ctx, router.id, [&](RouterReading& reading) { reading.apn = rule->apn; });
  co_return json_reply_apn(rule->apn);
}

asio::awaitable<ApiReply> change_password(const Call& call, const RouterConfig& router) {
  auto& ctx = call.ctx;
  const auto& req = call.req;
  if (!given(req.password)) co_return api_error_reply(422, "password is required");
  const std::string username = req.username ? trimmed(*req.username) : router.username;
  // The new details are tried with the certificate trusted anew, and pinned once they work.
  RouterTrust trust({}, fmt::format("{} '{}'", trim_unicode(router.host), router.name));
  auto client =
      router_client_for_vendor(call.http, router.vendor, {router.host, router.port, username, *req.password, trust});
  if (!client) co_return api_error_reply(422, client.error());
  // The new details must work on the router before the lock is taken or anything is stored. This
  // does not change the password on the router itself, only the one the hub uses.
  if (auto model = co_await sign_in_router(*client); !model) co_return api_error_reply(502, model.error());
  {
    auto guard = co_await ctx.config_lock.lock();
    HubConfig config = load_hub_config(ctx.state_base);
    RouterConfig* current = find_router(config, router.id);
    // The router may have been removed while the sign-in ran; stopping here keeps it from being
    // pinned or stored again.
    if (!current) co_return api_error_reply(404, no_such_router);
    if (auto refused = pin_after_sign_in(ctx, *client, *current, true)) co_return std::move(*refused);
    current->username = username;
    current->password = *req.password;
    if (auto done = save_hub_config(ctx.state_base, config); !done) co_return api_error_reply(500, done.error());
  }
  ctx.router_wake.notify_one();
  co_return ok_reply();
}

// read, refresh, apn, gps, reboot and password: a stored router, its client, and its vendor's
// capability for the action.
asio::awaitable<ApiReply> stored_router_action(const Call& call) {
  const std::string id = trimmed(call.req.id);
  HubConfig config = load_hub_config(call.ctx.state_base);
  const RouterConfig* found = find_router(config, id);
  if (!found) co_return api_error_reply(404, no_such_router);
  // A copy, so the handlers keep a steady record through their network calls. It can go stale,
  // which is why they look the router up again before saving.
  const RouterConfig router = *found;
  auto pin = stored_router_pin(call.ctx.state_base, router);
  if (!pin) co_return api_error_reply(500, pin.error());
  auto client = router_client_for_record(call.http, router, std::move(*pin));
  if (!client) co_return api_error_reply(422, client.error());
  // Asked before any action, so a vendor without the capability is refused with 422 and no command
  // is sent.
  if (auto refusal = router_capability_texts(*client, call.word)) co_return api_error_reply(422, *refusal);
  // Leaves early because change_password builds its own client and pins that one's key; the client
  // made here never signs in for it.
  if (call.word == "password") co_return co_await change_password(call, router);
  ApiReply reply;
  if (call.word == "refresh") reply = co_await refresh_router(call, router, *client);
  if (call.word == "read") reply = co_await read_router_path(call, *client);
  if (call.word == "reboot") reply = co_await reboot_router(call, router, *client);
  if (call.word == "gps") reply = co_await switch_router_gps(call, router, *client);
  if (call.word == "apn") reply = co_await router_apn(call, router, *client);
  // A router with no pin yet is pinned at the first sign-in it accepts, as by the poll. What the
  // command did stands; a key that could not be kept stops the next sign-in instead.
  if (reply.status >= 200 && reply.status <= 299) {
    if (auto pinned = pin_router_on_first_use(call.ctx.state_base, *client); !pinned) {
      log_line(fmt::format("routers: {} '{}' - could not keep its certificate: {}", router.host, router.name,
                           pinned.error()));
    }
  }
  co_return reply;
}

}  // namespace

std::expected<LanHttpClient, std::string> router_http_client() {
  return make_router_http_client(router_command_http_timeout);
}

asio::awaitable<ApiReply> run_router_command(HubContext& ctx, const MemberIdentity& member, const std::string& body) {
  const auto req = parse_json_body<RouterReq>(body);
  if (!req) co_return api_error_reply(422, fmt::format("invalid JSON body: {}", req.error()));
  // The action is matched trimmed and in lower case, so " Refresh " works as "refresh".
  const std::string word = ascii_lower(trim_unicode(req->action));
  if (word == "read" || word == "refresh") {
    if (!role_is_control_or_above(member.role)) {
      co_return api_error_reply(403, "reading a router needs control access or above");
    }
  } else if (!role_is_owner_or_coowner(member.role)) {
    // Every word other than read and refresh lands here, unknown ones included. A control member
    // sending "nothing" therefore gets 403, and only a co-owner or owner learns that the action is
    // unknown.
    co_return api_error_reply(403, "managing a router needs a co-owner or the owner");
  }
  auto http = router_http_client();
  if (!http) co_return api_error_reply(500, http.error());
  const Call call{ctx, member, *req, word, *http};
  if (word == "add") co_return co_await add_router(call);
  if (word == "remove") co_return co_await remove_router(call);
  if (word == "probe") co_return co_await probe_router(call);
  // These words must match the branches in stored_router_action. A word added only here would find
  // no branch there and send back a default reply.
  for (const std::string_view stored : {"read", "refresh", "apn", "gps", "reboot", "password"}) {
    if (word == stored) co_return co_await stored_router_action(call);
  }
  co_return api_error_reply(422, fmt::format("unknown action '{}'", word));
}

}  // namespace hub
