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

bool numeric_identifier(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty; numeric ones without leading zeros when
// `numeric_rule` holds.
bool identifiers(std::string_view s, bool numeric_rule) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    auto end = s.find('.', start);
    auto id = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (id.empty() || id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                          std::string_view::npos) {
      return false;
    }
    if (numeric_rule && numeric_identifier(id) && id.size() > 1 && id[0] == '0') return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::optional<std::uint64_t> core_number(std::string_view s) {
  if (!numeric_identifier(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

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
  std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!identifiers(v.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    if (!identifiers(v.pre, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  auto d1 = text.find('.');
  auto d2 = d1 == std::string_view::npos ? d1 : text.find('.', d1 + 1);
  if (d2 == std::string_view::npos || text.find('.', d2 + 1) != std::string_view::npos) return std::nullopt;
  auto major = core_number(text.substr(0, d1));
  auto minor = core_number(text.substr(d1 + 1, d2 - d1 - 1));
  auto patch = core_number(text.substr(d2 + 1));
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major, v.minor = *minor, v.patch = *patch;
  return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.pre == b.pre) return 0;
  // A version with a pre-release part comes before the release itself.
  if (a.pre.empty()) return 1;
  if (b.pre.empty()) return -1;
  std::string_view pa = a.pre, pb = b.pre;
  while (true) {
    auto ea = pa.find('.'), eb = pb.find('.');
    auto ia = pa.substr(0, ea), ib = pb.substr(0, eb);
    bool na = numeric_identifier(ia), nb = numeric_identifier(ib);
    if (na && nb) {
      if (ia.size() != ib.size()) return ia.size() < ib.size() ? -1 : 1;
      if (ia != ib) return ia < ib ? -1 : 1;
    } else if (na != nb) {
      return na ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
    } else if (ia != ib) {
      return ia < ib ? -1 : 1;
    }
    bool more_a = ea != std::string_view::npos, more_b = eb != std::string_view::npos;
    if (!more_a || !more_b) return more_a == more_b ? 0 : more_a ? 1 : -1;
    pa = pa.substr(ea + 1), pb = pb.substr(eb + 1);
  }
}

std::string updater_pubkey_text(std::string_view key_line) {
  if (key_line.empty()) return {};
  auto key = unbase64(key_line);
  if (!key || key->size() != 42 || key->substr(0, 2) != "Ed") {
    throw std::runtime_error("the built-in updater key is not a minisign Ed25519 public key line");
  }
  std::uint64_t key_id = 0;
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

  auto version = parse_semver(app_version);
  if (!version) throw std::runtime_error(fmt::format("the version {} is not a semantic version", app_version));

  AppPackage package{std::string(app_product_name), *version, "you", "A desktop app", "app"};
  // The permission table last, as the context's final step.
  auto permissions = build_command_permissions();
  return AppContext{std::move(configuration), std::move(package), DEFAULT_WINDOW_ICON, false,
                    std::move(permissions),   std::move(assets)};
}

}  // namespace app
