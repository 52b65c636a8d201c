/*
 * Builds a tar archive in a string through libarchive, whose write callback appends each block it
 * hands over. The format, filter and block size have to be set before the archive is opened; then
 * each entry goes out as a header followed by its data. Closing flushes what is still buffered, so
 * the string is complete only after that.
 */
#include "testing/tar_bundle.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

namespace testing_support {
namespace {

la_ssize_t append(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

void check(archive* a, int r) {
  // Libarchive's codes are zero or negative and fall with severity, so a warning passes and only
  // the worse ones, failed and fatal, throw.
  if (r < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(a));
}

}  // namespace

std::string make_tar(const std::vector<TarEntry>& entries, bool gzip) {
  std::string out;
  archive* a = archive_write_new();
  check(a, archive_write_set_format_pax_restricted(a));
  if (gzip) {
    check(a, archive_write_add_filter_gzip(a));
    check(a, archive_write_set_filter_option(a, "gzip", "compression-level", "1"));
  }
  // Every block as it comes, so that the last one is not padded out.
  check(a, archive_write_set_bytes_in_last_block(a, 1));
  check(a, archive_write_open(a, &out, nullptr, append, nullptr));
  const std::string zeros(1 << 20, '\0');
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    archive_entry_set_mtime(entry, 1'700'000'000, 0);
    switch (e.kind) {
      case TarEntry::Kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The header goes out before the data, so it has to announce the content and the zeros
        // together: 3 bytes of content with 10 zeros give a size of 13.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size() + e.zeros));
        break;
      case TarEntry::Kind::folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case TarEntry::Kind::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.target.c_str());
        break;
      case TarEntry::Kind::hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.target.c_str());
        break;
      case TarEntry::Kind::fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    check(a, archive_write_header(a, entry));
    if (e.kind == TarEntry::Kind::file) {
      if (!e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
      // Zeros go out in pieces of at most 1 MiB from one shared buffer, so a long run needs no
      // block of its own length: 2.5 MiB becomes 1, 1 and 0.5 MiB.
      for (std::uint64_t left = e.zeros; left > 0;) {
        const auto n = std::min<std::uint64_t>(left, zeros.size());
        archive_write_data(a, zeros.data(), n);
        left -= n;
      }
    }
    archive_entry_free(entry);
  }
  check(a, archive_write_close(a));
  archive_write_free(a);
  return out;
}

}  // namespace testing_support
