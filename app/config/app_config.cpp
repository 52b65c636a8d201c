/*
 * Assembles the program's built-in configuration into one context at start, and encodes the
 * updater's public key for its settings. Control runs straight through the build function, which
 * fills the configuration, parses the version for the package, builds the permission table and
 * moves the results, with the given assets, into the context. A built-in value that does not parse
 * throws, so no half-filled context is returned.
 */
#include "app/config/app_config.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>
#include <boost/url/parse.hpp>

#include <charconv>
#include <stdexcept>

#include "app/base/app_identity.hpp"

#if !defined(OVIK_APP_UPDATER_PUBKEY)
#error "the updater's key is a build setting"
#endif

namespace app {
namespace {

constexpr std::string_view dev_server_url = "http://127.0.0.1:5173/";

// Sizes the buffer at four characters for each started group of three bytes: 114 bytes give 152.
// The encoder also writes a closing NUL, which falls on the string's own terminator.
std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> unbase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // The decoder counts padding as zero bytes, so each "=" takes one byte off: "TQ==" reports 3 and
  // leaves 1.
  std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

}  // namespace

std::string updater_pubkey_text(std::string_view key_line) {
  if (key_line.empty()) return {};
  auto key = unbase64(key_line);
  // A key line holds 42 bytes: the two letters "Ed", an 8-byte key id and the 32-byte key.
  if (!key || key->size() != 42 || key->substr(0, 2) != "Ed") {
    throw std::runtime_error("the built-in updater key is not a minisign Ed25519 public key line");
  }
  std::uint64_t key_id = 0;
  // The id is stored lowest byte first, so reading from byte 9 down to byte 2 puts the highest
  // first: bytes 01 to 08 print as 0807060504030201.
  for (int i = 9; i >= 2; --i) key_id = (key_id << 8) | static_cast<std::uint8_t>((*key)[static_cast<std::size_t>(i)]);
  return base64(fmt::format("untrusted comment: minisign public key: {:016X}\n{}\n", key_id, key_line));
}

AppContext build_app_context(AssetProvider assets) {
  AppConfiguration configuration;
  configuration.product_name = std::string(app_product_name);
  configuration.version = std::string(app_version);
  configuration.identifier = std::string(app_identifier);

  WindowSpec main_window;
  main_window.title = std::string(app_product_name);
  configuration.windows.push_back(std::move(main_window));

  configuration.security.csp = content_policy_text(product_endpoints());

  auto dev = boost::urls::parse_uri(dev_server_url);
  if (!dev)
    throw std::runtime_error(fmt::format("the development server address does not parse: {}", dev.error().message()));
  configuration.build.dev_url = {std::string(dev->scheme()), std::string(dev->host()), dev->port_number(),
                                 std::string(dev->path())};
  configuration.build.frontend_dist = "../dist";

  configuration.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                "icons/icon.ico"};

  nlohmann::ordered_json updater;
  updater["active"] = true;
  updater["endpoints"] = nlohmann::ordered_json::array({product_endpoints().release_description});
  updater["pubkey"] = updater_pubkey_text(OVIK_APP_UPDATER_PUBKEY);
  configuration.addons.emplace("updater", std::move(updater));

  // The package carries the version as parsed parts, while the configuration keeps the text.
  auto version = parse_semver(app_version);
  if (!version) throw std::runtime_error(fmt::format("the version {} is not a semantic version", app_version));

  AppPackage package{std::string(app_product_name), *version, "you", "A desktop app", "app"};
  // The permission table last, as the context's final step.
  auto permissions = build_command_permissions();
  return AppContext{std::move(configuration), std::move(package), DEFAULT_WINDOW_ICON, false,
                    std::move(permissions),   std::move(assets)};
}

}  // namespace app
