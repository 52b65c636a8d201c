/*
 * Pins down how content type detection weighs a file's bytes against its name. The main table runs
 * from signatures that overrule a misleading extension, through SVG names that overrule the
 * content, to files without a signature, where the extension or the text/html default decides. A
 * second test covers text that merely resembles HTML.
 */
#include "app/config/content_type.hpp"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

// The span borrows the string's memory, so it may be used just as long as the string lives. A
// temporary passed within a single call expression lasts long enough.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(AssetContentType, ContentSignaturesComeBeforeTheExtension) {
  struct Case {
    // An owning string, built with an explicit length where the content has zero bytes; a bare
    // literal would be cut at the first one.
    std::string content;
    std::string_view path, type;
  };
  // 257 filler bytes put "ustar" at the offset the tar matcher probes, for 262 bytes in total.
  const std::string tar = std::string(257, '\0') + "ustar";
  // The favicon.ico row has 2 as its third byte where the icon signature has 1, so it exercises
  // the extension path. "INDEX.JS" and "noextension" reach the default because the lookup is
  // exact.
  const Case cases[] = {
      {std::string("\xFF\xD8\xFF\xE0", 4), "flood_warning.png", "image/jpeg"},
      {std::string("\x89PNG\r\n\x1A\n", 8), "smart_valve.png", "image/png"},
      {"GIF89a...", "a.bin", "image/gif"},
      {std::string("RIFF\0\0\0\0WEBP", 12), "x", "image/webp"},
      {std::string("RIFF\0\0\0\0WAVE", 12), "x", "audio/x-wav"},
      {std::string("\0\0\0\x18"
                   "ftypmp42",
                   12),
       "clip", "video/mp4"},
      {std::string("\0\0\0\x18"
                   "ftypavif",
                   12),
       "pic", "image/avif"},
      {"wOF2abcd", "font.css", "font/woff2"},
      {std::string("PK\x03\x04", 4) + std::string(26, '\0') + "mimetypeapplication/epub+zip", "b",
       "application/epub+zip"},
      {std::string("PK\x03\x04", 4) + "rest", "b.js", "application/zip"},
      {tar, "t", "application/x-tar"},
      {"%PDF-1.7", "doc.html", "application/pdf"},
      {"\x1F\x8B\x08rest", "x.js", "application/gzip"},
      {std::string("\0asm", 4), "m", "application/wasm"},
      {"\x7F"
       "ELF",
       "prog", "application/x-executable"},
      {"  <!DOCTYPE html><html>", "index.html", "text/html"},
      {"<HTML>", "x.txt", "text/html"},
      {"<!-- comment -->", "x.css", "text/html"},
      {"<?xml version=\"1.0\"?>", "feed", "text/xml"},
      {"#!/bin/sh\necho", "run.txt", "text/x-shellscript"},
      // An SVG is typed by its name without looking at its content.
      {"<?xml version=\"1.0\"?><svg/>", "favicon.svg", "image/svg+xml"},
      {std::string("\xFF\xD8\xFF", 3), "odd.svg", "image/svg+xml"},
      // No signature: the extension decides, compared exactly.
      {"body{}", "index.css", "text/css"},
      {"x", "a.less", "text/css"},
      {"x", "a.sass", "text/css"},
      {"x", "a.styl", "text/css"},
      {"a,b", "t.csv", "text/csv"},
      {"x", "p.html", "text/html"},
      {std::string("\0\0\2\0", 4), "favicon.ico", "image/vnd.microsoft.icon"},
      {"import x", "index-Ws4sZ-JV.js", "text/javascript"},
      {"export {}", "maplibre-gl-shared.mjs", "text/javascript"},
      {"{}", "data.json", "application/json"},
      {"{}", "data.jsonld", "application/ld+json"},
      {"x", "clip.mp4", "video/mp4"},
      {"x", "blob.bin", "application/octet-stream"},
      {"x", "note.txt", "text/plain"},
      {"x", "doc.rtf", "application/rtf"},
      {"{\"name\":1}", "manifest.webmanifest", "text/html"},
      {"x", "INDEX.JS", "text/html"},
      {"x", "noextension", "text/html"},
      {"", "empty.js", "text/javascript"},
  };
  // The path is printed on failure to identify the row.
  for (const auto& c : cases) EXPECT_EQ(asset_content_type(bytes(c.content), c.path), c.type) << c.path;
}

TEST(AssetContentType, ScriptsAndStylesheetsAreNotMistakenForHtml) {
  // The tag stands in the middle of a script. Nothing but white space is skipped before a tag, so
  // no match is expected.
  EXPECT_EQ(sniffed_content_type(bytes("const a=\"<html>\";")), "");
  EXPECT_EQ(sniffed_content_type(bytes("<about>")), "");  // "<A" needs a space or ">" after it
  EXPECT_EQ(sniffed_content_type(bytes("<a href=x>")), "text/html");
}

}  // namespace
}  // namespace app
