/*
 * Finds the installed web app on disk and answers which of its files a request path names and with
 * what content type. installed_web_bundle reads the version name, checks it before using it as a
 * folder name, then loads index.html and puts the served marker in it. Requests for other files go
 * through resolve_web_path, which walks the path one segment at a time, and mime_type_for looks
 * only at the file name. No state is kept between calls, so a changed version is seen at the next
 * installed_web_bundle call.
 */
#include "hub/core/web_bundle.hpp"

#include <sys/stat.h>

#include <array>
#include <utility>

#include "common/utf8_text.hpp"
#include "hub/core/text.hpp"
#include "hub/core/whole_file.hpp"

namespace hub {
namespace {

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  std::string content;
  // read_whole_file returns an error code, so true means failure; a partly read file is dropped
  // with it.
  if (read_whole_file(path, content) || !common::is_valid_utf8(content)) return std::nullopt;
  return content;
}

}  // namespace

// An empty name passes here, so the caller tests for that itself. Two dots are refused anywhere in
// the name, so "1..2" fails as well as "../x".
bool is_plain_version_name(std::string_view v) {
  return v.find('/') == std::string_view::npos && v.find('\\') == std::string_view::npos &&
         v.find(':') == std::string_view::npos && v.find("..") == std::string_view::npos;
}

std::optional<InstalledWebApp> installed_web_bundle(const std::filesystem::path& base) {
  const auto web = base / "web";
  const auto current = read_utf8_file(web / "current");
  if (!current) return std::nullopt;
  // The file may end in a line break, as in "1.4.2\n", which must not become part of the folder
  // name.
  const std::string version{trim_unicode(*current)};
  if (version.empty() || !is_plain_version_name(version)) return std::nullopt;
  auto folder = web / version;
  const auto index = read_utf8_file(folder / "index.html");
  if (!index) return std::nullopt;
  return InstalledWebApp{version, std::move(folder), inject_served_marker(*index)};
}

std::string inject_served_marker(std::string_view html) {
  // Looks for the bare name rather than the whole script tag, so a page that already mentions it
  // is returned unchanged and a second pass adds nothing.
  if (html.find(served_marker_name) != std::string_view::npos) return std::string(html);
  std::string out;
  out.reserve(html.size() + served_marker.size());
  const auto head_end = html.find("</head>");
  // The search is case-sensitive: a page with "</HEAD>" or no head end gets the marker at the very
  // front.
  if (head_end == std::string_view::npos) {
    out.append(served_marker).append(html);
  } else {
    out.append(html.substr(0, head_end)).append(served_marker).append(html.substr(head_end));
  }
  return out;
}

std::optional<std::filesystem::path> resolve_web_path(const std::filesystem::path& folder, std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return std::nullopt;

  std::filesystem::path file = folder;
  std::string_view rest = path;
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // A leading dot covers "." and ".." along with hidden names, so the walk can't climb out of
    // the folder.
    if (segment.empty() || segment.front() == '.' || segment.find('\\') != std::string_view::npos ||
        segment.find(':') != std::string_view::npos) {
      return std::nullopt;
    }
    file /= std::string(segment);
    // Each step must be a real folder or file, never a link out of the version folder.
    struct stat st {};
    // lstat reports on a link itself, where stat would follow it and hide that it is one.
    if (::lstat(file.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return std::nullopt;
    if (slash == std::string_view::npos) {
      // The last segment must be a regular file; a folder such as "/assets" gives none.
      if (!S_ISREG(st.st_mode)) return std::nullopt;
      return file;
    }
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
    // After a trailing slash rest is empty, and the next round refuses the empty segment.
    rest.remove_prefix(slash + 1);
  }
}

std::string_view mime_type_for(const std::filesystem::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> types{{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"map", "application/json; charset=utf-8"},
      {"webmanifest", "application/manifest+json"},
      {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain; charset=utf-8"},
      {"xml", "application/xml"},
  }};
  constexpr std::string_view fallback = "application/octet-stream";
  const std::string name = file.filename().string();
  const auto dot = name.rfind('.');
  // A name whose only dot comes first, such as ".png", has no extension.
  if (dot == std::string::npos || dot == 0 || !common::is_valid_utf8(name)) return fallback;
  // Only the part after the last dot counts: "app.js.map" is looked up as "map".
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = ascii_lower(c);
  for (const auto& [key, type] : types) {
    if (key == ext) return type;
  }
  return fallback;
}

}  // namespace hub
