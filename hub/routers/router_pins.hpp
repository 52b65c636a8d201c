#pragma once

// router-pins.json, beside hub.json: the certificate key each router address was trusted with.
//
// Routers present self-signed certificates, and the hub sends them an admin password. The key
// (SHA-256 of the certificate's public key) is pinned when a member supplies the password and the
// router accepts it, and otherwise at the first sign-in the router accepts (trust on first use);
// from then on a router showing another key is refused before anything is sent to it, until a
// member enters the password again. A key that could not be pinned is remembered for the run, and
// the router is not signed in again until it is pinned. The pins live in a file of their own so
// that hub.json keeps its format.
//
// The file is one JSON object: "<host>:<port>" → lower-case hex key. An absent file pins nothing;
// one that cannot be read refuses every router. Every read-modify-write of it holds this module's
// lock, so a pin on first use never replaces a key pinned meanwhile.

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hub/routers/router_client.hpp"

namespace hub {

std::filesystem::path router_pins_path(const std::filesystem::path& base);

// "<host>:<port>" of an HTTPS endpoint; none for plain HTTP, which has no certificate.
std::optional<std::string> router_pin_key(const RouterEndpoint& endpoint);

// The pin a router's client must check: none when nothing is pinned for its address. When the
// file cannot be read, a key that no certificate matches, so that no password goes out unchecked
// until a member enters it again.
std::optional<std::string> load_router_pin(const std::filesystem::path& base, const std::string& key);

// Pins `spki` for `key`, keeping the other pins (a file that cannot be read is started afresh).
std::expected<void, std::string> save_router_pin(const std::filesystem::path& base, const std::string& key,
                                                 const std::string& spki);

// The pin a stored router's client is built with when the request brings no password (with one, the
// client is built with none and the certificate is trusted anew): the stored one. When a key seen at an earlier sign-in
// could not be pinned, it is pinned now and is the pin; while that fails, the error, and nothing may be sent to the
// router.
std::expected<std::optional<std::string>, std::string> stored_router_pin(const std::filesystem::path& base,
                                                                         const RouterConfig& router);

// Forgets the pin of a removed router's address, unless one of the `remaining` routers has the same
// address and port: a router added there again is trusted anew.
std::expected<void, std::string> forget_router_pin(const std::filesystem::path& base, const RouterConfig& router,
                                                   const std::vector<RouterConfig>& remaining);

// After a sign-in with a password the member supplied succeeded: pins the key the client saw,
// replacing the address's pin. Nothing to do for plain HTTP, a dish, or a client built with a pin.
std::expected<void, std::string> pin_router_client(const std::filesystem::path& base, const RouterClient& client);

// After a sign-in the router accepted with a client built with no pin: pins the key it saw when
// the address has no pin yet (the same key pinned meanwhile is fine; another one is an error, and
// so is a file that cannot be read). A key that cannot be written is remembered for
// stored_router_pin.
std::expected<void, std::string> pin_router_on_first_use(const std::filesystem::path& base, const RouterClient& client);

// A key no certificate has (used for an unreadable pins file).
inline constexpr std::string_view unmatchable_pin = "unreadable";

}  // namespace hub
