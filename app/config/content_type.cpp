/*
 * Works out the content type of a served file from its leading bytes, and from the extension of
 * its path when the bytes say nothing. Small matchers compare magic strings at fixed offsets or
 * search a bounded stretch, and a table pairs each type with one matcher. sniffed_content_type
 * walks that table in order and stops at the first hit, so the position of a row is part of its
 * meaning. asset_content_type tries this first, except for ".svg" paths, then looks the extension
 * up in a second table and ends at text/html. There is no mutable state, and the returned views
 * point at string literals, so they stay valid.
 */
#include "app/config/content_type.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace app {
namespace {

using namespace std::string_view_literals;
using Bytes = std::span<const std::uint8_t>;

// The bytes at `offset` are `magic`; '?' in `mask` positions (when given) match any byte.
bool at(Bytes b, std::size_t offset, std::string_view magic) {
  // A file too short to hold the magic is no match, which also keeps the indexing below within the
  // span. Matchers can therefore probe deep offsets, such as 257 for tar, without checking the
  // length themselves.
  if (b.size() < offset + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    // Plain char may be signed: without the cast, a magic byte of 0xFF could be compared as -1
    // with 255 and never match.
    if (b[offset + i] != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

// Looks for the needle anywhere within the first `limit` bytes. It has to lie there completely;
// one that straddles the limit is not found. The limit bounds the cost on large files.
bool contains(Bytes b, std::string_view needle, std::size_t limit) {
  auto end = b.begin() + static_cast<std::ptrdiff_t>(std::min(limit, b.size()));
  return std::search(b.begin(), end, needle.begin(), needle.end(),
                     [](std::uint8_t x, char y) { return x == static_cast<std::uint8_t>(y); }) != end;
}

// An ISO base media file ("ftyp" box) whose major brand is one of `brands`.
bool ftyp(Bytes b, std::initializer_list<std::string_view> brands) {
  // The first four bytes hold the size of the box, which varies, so they are not compared. The
  // brand follows the box name at offset 8, and a shorter entry works as a prefix: "3gp" accepts
  // "3gp4" and "3gp5" alike.
  if (!at(b, 4, "ftyp")) return false;
  return std::any_of(brands.begin(), brands.end(), [&](std::string_view brand) { return at(b, 8, brand); });
}

// Bytes 4 to 7 hold the chunk length and are skipped, so "RIFF", any four bytes, then "WEBP" is a
// match for the form "WEBP".
bool riff(Bytes b, std::string_view form) {
  return at(b, 0, "RIFF") && at(b, 8, form);
}

// An archive normally starts with a local file header (3, 4). An empty one consists of just the
// end record (5, 6), and a spanned one can start with the marker (7, 8).
bool zip(Bytes b) {
  return at(b, 0, "PK\x03\x04"sv) || at(b, 0, "PK\x05\x06"sv) || at(b, 0, "PK\x07\x08"sv);
}

// A zip whose first entry is the "mimetype" file naming `type` (OpenDocument, EPUB, OpenRaster).
bool zip_mimetype(Bytes b, std::string_view type) {
  // The fixed part of a local file header is 30 bytes long, so the first entry's name starts at
  // 30. "mimetype" takes 8 bytes, which puts the content at 38, provided the entry has no extra
  // field and is stored uncompressed. The type is matched as a prefix, so longer type names
  // beginning with it match too.
  return at(b, 0, "PK\x03\x04"sv) && at(b, 30, "mimetype") && at(b, 38, type);
}

// An Office Open XML package with a part folder of `folder` among its first entries.
bool ooxml(Bytes b, std::string_view folder) {
  // Entry names stand uncompressed in the zip headers, so a plain byte search finds them. If
  // either name first appears beyond 8192 bytes, the file drops through to the general zip row.
  return at(b, 0, "PK\x03\x04"sv) && contains(b, "[Content_Types].xml", 8192) && contains(b, folder, 8192);
}

// The text formats look past leading white space, letter case aside.
bool text_starts(Bytes b, std::string_view tag, bool needs_end) {
  // The index stops at the end of the data at the latest, so the unsigned subtraction below can't
  // wrap, even for empty or all-blank input.
  std::size_t i = 0;
  while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r' || b[i] == '\f')) ++i;
  // Reserves one more byte when a terminator is required, which makes the later read just behind
  // the tag valid. A file that ends right after "<P" is therefore no match.
  if (b.size() - i < tag.size() + (needs_end ? 1 : 0)) return false;
  for (std::size_t k = 0; k < tag.size(); ++k) {
    auto c = b[i + k];
    // The data is raised to capitals but the tag is not, so tags have to be passed in upper case;
    // a lower-case letter in a tag would never match.
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    if (c != static_cast<std::uint8_t>(tag[k])) return false;
  }
  if (!needs_end) return true;
  // The terminator separates a tag from longer names that start the same way: "<a href" matches
  // "<A", while "<about>" has a "b" here and doesn't.
  auto end = b[i + tag.size()];
  return end == ' ' || end == '>';
}

// A comment opener counts without a terminator because text may follow it directly, as in "<!--x".
// The listed tags need a space or ">" behind them.
bool html(Bytes b) {
  static constexpr std::array tags = {
      "<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv,  "<SCRIPT"sv, "<IFRAME"sv, "<H1"sv,   "<DIV"sv, "<FONT"sv,
      "<TABLE"sv,         "<A"sv,    "<STYLE"sv, "<TITLE"sv,  "<B"sv,      "<BODY"sv, "<BR"sv,  "<P"sv};
  if (text_starts(b, "<!--", false)) return true;
  return std::any_of(tags.begin(), tags.end(), [&](std::string_view t) { return text_starts(b, t, true); });
}

// The matcher is a plain function pointer, so table lambdas can't capture anything. Magic strings
// that contain a zero byte need the sv suffix: converted from a char pointer, "\0asm" would end at
// its first byte and become an empty magic that matches every file.
struct Signature {
  std::string_view type;
  bool (*match)(Bytes);
};

// First match wins: containers with a specific inner form come before their generic kind.
constexpr Signature signatures[] = {
    // programs
    {"application/wasm", [](Bytes b) { return at(b, 0, "\0asm"sv); }},
    {"application/x-executable",
     [](Bytes b) {
       // The literal is split because E is a hex digit: written in one piece, "\x7FE" would be
       // read as a single escape.
       return at(b, 0,
                 "\x7F"
                 "ELF"sv);
     }},
    {"application/vnd.microsoft.portable-executable", [](Bytes b) { return at(b, 0, "MZ"); }},
    {"application/llvm", [](Bytes b) { return at(b, 0, "BC\xC0\xDE"sv); }},
    {"application/java", [](Bytes b) { return at(b, 0, "\xCA\xFE\xBA\xBE"sv); }},
    {"application/x-mach-binary",
     [](Bytes b) {
       // Four variants: 32-bit and 64-bit magic numbers, each in both byte orders.
       return at(b, 0, "\xFE\xED\xFA\xCE"sv) || at(b, 0, "\xFE\xED\xFA\xCF"sv) || at(b, 0, "\xCE\xFA\xED\xFE"sv) ||
              at(b, 0, "\xCF\xFA\xED\xFE"sv);
     }},
    {"application/vnd.android.dex", [](Bytes b) { return at(b, 0, "dex\n") && at(b, 7, "\0"sv); }},
    {"application/vnd.android.dey", [](Bytes b) { return at(b, 0, "dey\n"); }},
    // archives
    {"application/epub+zip", [](Bytes b) { return zip_mimetype(b, "application/epub+zip"); }},
    {"image/openraster", [](Bytes b) { return zip_mimetype(b, "image/openraster"); }},
    {"application/vnd.oasis.opendocument.text",
     [](Bytes b) { return zip_mimetype(b, "application/vnd.oasis.opendocument.text"); }},
    {"application/vnd.oasis.opendocument.spreadsheet",
     [](Bytes b) { return zip_mimetype(b, "application/vnd.oasis.opendocument.spreadsheet"); }},
    {"application/vnd.oasis.opendocument.presentation",
     [](Bytes b) { return zip_mimetype(b, "application/vnd.oasis.opendocument.presentation"); }},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     [](Bytes b) { return ooxml(b, "word/"); }},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", [](Bytes b) { return ooxml(b, "xl/"); }},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation",
     [](Bytes b) { return ooxml(b, "ppt/"); }},
    {"application/zip", zip},
    {"application/x-tar", [](Bytes b) { return at(b, 257, "ustar"); }},
    {"application/vnd.rar", [](Bytes b) { return at(b, 0, "Rar!\x1A\x07"sv); }},
    {"application/gzip", [](Bytes b) { return at(b, 0, "\x1F\x8B\x08"sv); }},
    {"application/x-bzip2", [](Bytes b) { return at(b, 0, "BZh"); }},
    {"application/x-7z-compressed", [](Bytes b) { return at(b, 0, "7z\xBC\xAF\x27\x1C"sv); }},
    {"application/x-xz",
     [](Bytes b) {
       // Split because the digit 7 would otherwise be taken into the \xFD escape. The sv suffix
       // keeps the closing zero byte in the comparison.
       return at(b, 0,
                 "\xFD"
                 "7zXZ\0"sv);
     }},
    {"application/zstd", [](Bytes b) { return at(b, 0, "\x28\xB5\x2F\xFD"sv); }},
    {"application/x-lz4", [](Bytes b) { return at(b, 0, "\x04\x22\x4D\x18"sv); }},
    {"application/x-lzip", [](Bytes b) { return at(b, 0, "LZIP"); }},
    {"application/x-compress", [](Bytes b) { return at(b, 0, "\x1F\xA0"sv) || at(b, 0, "\x1F\x9D"sv); }},
    {"application/pdf", [](Bytes b) { return at(b, 0, "%PDF"); }},
    {"application/postscript", [](Bytes b) { return at(b, 0, "%!"); }},
    {"application/x-shockwave-flash", [](Bytes b) { return (at(b, 0, "CWS") || at(b, 0, "FWS")); }},
    {"application/rtf", [](Bytes b) { return at(b, 0, "{\\rtf"); }},
    {"application/vnd.ms-fontobject",
     [](Bytes b) {
       // Two letters at offset 34 would be weak evidence alone, so one of three version patterns
       // at offset 8 has to be present as well.
       return at(b, 34, "LP") &&
              (at(b, 8, "\x00\x00\x01"sv) || at(b, 8, "\x01\x00\x02"sv) || at(b, 8, "\x02\x00\x02"sv));
     }},
    {"application/vnd.sqlite3", [](Bytes b) { return at(b, 0, "SQLite format 3\0"sv); }},
    {"application/x-nintendo-nes-rom", [](Bytes b) { return at(b, 0, "NES\x1A"sv); }},
    {"application/x-google-chrome-extension", [](Bytes b) { return at(b, 0, "Cr24"); }},
    {"application/vnd.ms-cab-compressed", [](Bytes b) { return at(b, 0, "MSCF") || at(b, 0, "ISc("); }},
    {"application/vnd.debian.binary-package", [](Bytes b) { return at(b, 0, "!<arch>\ndebian-binary"); }},
    {"application/x-unix-archive", [](Bytes b) { return at(b, 0, "!<arch>"); }},
    {"application/x-rpm", [](Bytes b) { return at(b, 0, "\xED\xAB\xEE\xDB"sv); }},
    {"application/dicom", [](Bytes b) { return at(b, 128, "DICM"); }},
    {"application/x-cpio",
     [](Bytes b) {
       // The two-byte forms are the binary magic in either byte order; the six-digit ones belong
       // to the text header variants.
       return at(b, 0, "\xC7\x71"sv) || at(b, 0, "\x71\xC7"sv) || at(b, 0, "070707") || at(b, 0, "070701") ||
              at(b, 0, "070702");
     }},
    {"application/x-par2", [](Bytes b) { return at(b, 0, "PAR2\0PKT"sv); }},
    {"application/x-ole-storage", [](Bytes b) { return at(b, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv); }},
    {"application/x-mobipocket-ebook", [](Bytes b) { return at(b, 60, "BOOKMOBI"); }},
    // sound
    {"audio/midi", [](Bytes b) { return at(b, 0, "MThd"); }},
    {"audio/mpeg",
     [](Bytes b) {
       // A file with a leading ID3 tag is caught by the tag, an untagged one by the first two
       // bytes of its opening frame header.
       return at(b, 0, "ID3") || at(b, 0, "\xFF\xFB"sv) || at(b, 0, "\xFF\xF3"sv) || at(b, 0, "\xFF\xF2"sv);
     }},
    {"audio/aac", [](Bytes b) { return at(b, 0, "\xFF\xF1"sv) || at(b, 0, "\xFF\xF9"sv); }},
    {"audio/m4a", [](Bytes b) { return ftyp(b, {"M4A "}); }},
    {"audio/opus", [](Bytes b) { return at(b, 0, "OggS") && at(b, 28, "OpusHead"); }},
    {"audio/ogg", [](Bytes b) { return at(b, 0, "OggS"); }},
    {"audio/x-flac", [](Bytes b) { return at(b, 0, "fLaC"); }},
    {"audio/x-wav", [](Bytes b) { return riff(b, "WAVE"); }},
    {"audio/amr", [](Bytes b) { return at(b, 0, "#!AMR\n"); }},
    {"audio/x-aiff", [](Bytes b) { return at(b, 0, "FORM") && at(b, 8, "AIFF"); }},
    {"audio/x-dsf", [](Bytes b) { return at(b, 0, "DSD "); }},
    {"audio/x-ape", [](Bytes b) { return at(b, 0, "MAC "); }},
    // fonts
    {"font/woff", [](Bytes b) { return at(b, 0, "wOFF"); }},
    {"font/woff2", [](Bytes b) { return at(b, 0, "wOF2"); }},
    {"font/ttf", [](Bytes b) { return at(b, 0, "\x00\x01\x00\x00\x00"sv); }},
    {"font/otf", [](Bytes b) { return at(b, 0, "OTTO"); }},
    // pictures
    {"image/jpeg", [](Bytes b) { return at(b, 0, "\xFF\xD8\xFF"sv); }},
    {"image/jp2",
     [](Bytes b) {
       return at(b, 0,
                 "\x00\x00\x00\x0C"
                 "jP  \r\n\x87\n"sv);
     }},
    {"image/png", [](Bytes b) { return at(b, 0, "\x89PNG\r\n\x1A\n"sv); }},
    {"image/gif", [](Bytes b) { return at(b, 0, "GIF87a") || at(b, 0, "GIF89a"); }},
    {"image/webp", [](Bytes b) { return riff(b, "WEBP"); }},
    {"image/x-canon-cr2", [](Bytes b) { return at(b, 0, "II*\0"sv) && at(b, 8, "CR"); }},
    {"image/tiff", [](Bytes b) { return at(b, 0, "II*\0"sv) || at(b, 0, "MM\0*"sv); }},
    {"image/bmp", [](Bytes b) { return at(b, 0, "BM"); }},
    {"image/vnd.ms-photo", [](Bytes b) { return at(b, 0, "II\xBC"sv); }},
    {"image/vnd.adobe.photoshop", [](Bytes b) { return at(b, 0, "8BPS"); }},
    {"image/vnd.microsoft.icon", [](Bytes b) { return at(b, 0, "\x00\x00\x01\x00"sv); }},
    {"image/avif",
     [](Bytes b) {
       // This looks at the major brand alone. A picture whose major brand is "mif1" goes to the
       // HEIF row below, even if it lists "avif" as a compatible brand.
       return ftyp(b, {"avif", "avis"});
     }},
    {"image/heif",
     [](Bytes b) {
       return ftyp(b, {"heic", "heix", "hevc", "hevx", "mif1", "msf1"});
     }},
    {"image/jxl",
     [](Bytes b) {
       // Accepts both the bare codestream, with its two-byte start, and the boxed container form.
       return at(b, 0, "\xFF\x0A"sv) || at(b, 0,
                                           "\x00\x00\x00\x0C"
                                           "JXL \r\n\x87\n"sv);
     }},
    {"image/vnd.djvu", [](Bytes b) { return at(b, 0, "AT&TFORM") && at(b, 12, "DJV"); }},
    {"image/vnd.dwg", [](Bytes b) { return at(b, 0, "AC10"); }},
    {"image/x-exr", [](Bytes b) { return at(b, 0, "\x76\x2F\x31\x01"sv); }},
    {"image/qoi", [](Bytes b) { return at(b, 0, "qoif"); }},
    // video
    {"video/x-m4v",
     [](Bytes b) {
       // Brands are four characters long and padded with spaces, so the blank in "M4V " is part of
       // the comparison.
       return ftyp(b, {"M4V ", "M4VH", "M4VP"});
     }},
    {"video/3gpp", [](Bytes b) { return ftyp(b, {"3gp"}); }},
    {"video/quicktime", [](Bytes b) { return ftyp(b, {"qt  "}) || at(b, 4, "moov") || at(b, 4, "mdat"); }},
    {"video/mp4",
     [](Bytes b) {
       // A major brand missing from the ftyp rows is claimed by none of them, and the file may
       // then end up being typed by its extension. New brands must not repeat one from an earlier
       // row, since that row would win.
       return ftyp(b, {"avc1", "dash", "iso2", "iso3", "iso4", "iso5", "iso6", "isom", "mmp4",
                       "mp41", "mp42", "mp4v", "mp71", "MSNV", "NDAS", "NDSC", "NDSH", "NDSM",
                       "NDSP", "NDSS", "NDXC", "NDXH", "NDXM", "NDXP", "NDXS", "F4V ", "F4P "});
     }},
    {"video/webm", [](Bytes b) { return at(b, 0, "\x1A\x45\xDF\xA3"sv) && contains(b, "webm", 4096); }},
    {"video/x-matroska", [](Bytes b) { return at(b, 0, "\x1A\x45\xDF\xA3"sv); }},
    {"video/x-msvideo", [](Bytes b) { return riff(b, "AVI "); }},
    {"video/x-ms-wmv", [](Bytes b) { return at(b, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9"sv); }},
    {"video/mpeg", [](Bytes b) { return at(b, 0, "\x00\x00\x01\xBA"sv) || at(b, 0, "\x00\x00\x01\xB3"sv); }},
    {"video/x-flv", [](Bytes b) { return at(b, 0, "FLV\x01"sv); }},
    // text formats
    {"text/html", html},
    {"text/xml", [](Bytes b) { return text_starts(b, "<?XML", true); }},
    {"text/x-shellscript", [](Bytes b) { return at(b, 0, "#!"); }},
};

// The extension is written without its dot and compared exactly, so entries in lower case don't
// cover "INDEX.JS".
struct Extension {
  std::string_view ext, type;
};

// Covers mainly text formats and others that may carry no recognizable signature. An extension not
// listed here ends as text/html.
constexpr Extension extensions[] = {
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};

}  // namespace

// Order decides where formats share a start: a CR2 picture also begins with the TIFF magic, a
// Debian package with the "ar" archive magic, and an Opus file with "OggS", so the narrower row
// has to stay ahead of the general one. Empty input matches nothing and gives an empty view.
std::string_view sniffed_content_type(std::span<const std::uint8_t> bytes) {
  for (const auto& s : signatures) {
    if (s.match(bytes)) return s.type;
  }
  return {};
}

std::string_view asset_content_type(std::span<const std::uint8_t> bytes, std::string_view path) {
  // An SVG that opens with an XML declaration would otherwise be reported as text/xml. The test is
  // case-sensitive, so "A.SVG" is still sniffed.
  if (!path.ends_with(".svg")) {
    auto sniffed = sniffed_content_type(bytes);
    if (!sniffed.empty() && sniffed != "text/plain") return sniffed;
  }
  // Without a dot the whole path counts as the extension, so a path of just "js" gives
  // text/javascript. The last dot may also sit in a folder name: "/v1.2/page" yields "2/page",
  // which matches no entry.
  auto dot = path.rfind('.');
  auto ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& e : extensions) {
    if (e.ext == ext) return e.type;
  }
  return "text/html";
}

}  // namespace app
