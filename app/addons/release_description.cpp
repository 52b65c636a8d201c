/*
 * Turns the text of a release description into an offer, into nothing when the release is not
 * newer, or into a sentence of refusal. The version is judged before the platform's entry, so a
 * release that is not newer yields nothing even when it lists no program for this platform.
 */
#include "app/addons/release_description.hpp"

#include <fmt/format.h>

namespace app {

std::expected<std::optional<ReleaseOffer>, std::string> read_release_description(std::string_view body,
                                                                                 const SemVer& current,
                                                                                 std::string_view platform_key) {
  using json = nlohmann::json;
  // With exceptions off, bad JSON gives a discarded value, which the object check below refuses.
  auto doc = json::parse(body, nullptr, false);
  // A value of another type counts as missing, so a numeric "notes" is simply left out.
  auto text = [&](const json& object, const char* key) -> std::optional<std::string> {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
  };
  if (!doc.is_object()) return std::unexpected(std::string("the release description is not a JSON object"));
  auto version_text = text(doc, "version");
  if (!version_text) return std::unexpected(std::string("the release description names no version"));
  auto trimmed = std::string_view(*version_text);
  if (trimmed.starts_with('v')) trimmed.remove_prefix(1);
  auto version = parse_semver(trimmed);
  if (!version) {
    return std::unexpected(fmt::format("the release description's version {} is not a version", *version_text));
  }
  if (compare_semver(*version, current) <= 0) return std::nullopt;
  auto platforms = doc.find("platforms");
  // The doc.end() here is only a filler: the next condition stops at its first two tests before
  // comparing it.
  auto platform = platforms != doc.end() && platforms->is_object() ? platforms->find(platform_key) : doc.end();
  if (platforms == doc.end() || !platforms->is_object() || platform == platforms->end() || !platform->is_object()) {
    return std::unexpected(fmt::format("the release {} has no program for {}", *version_text, platform_key));
  }
  auto url = text(*platform, "url");
  auto signature = text(*platform, "signature");
  if (!url || !url->starts_with("https://") || !signature) {
    return std::unexpected(fmt::format("the release {} names no https program file with its signature", *version_text));
  }
  ReleaseOffer offer{std::string(trimmed),  std::move(*url),    std::move(*signature),
                     text(doc, "pub_date"), text(doc, "notes"), json()};
  // Moved last, because the initialiser above still reads from `doc`.
  offer.description = std::move(doc);
  return offer;
}

}  // namespace app
