/*
 * Turns a request target into a finished reply: status, content type, optional caching and body.
 * web_app_reply cuts off the query, lets resolve_web_path look for a file under the installed
 * folder, and answers with the index page held in memory when there is none. A file that was found
 * goes through read_web_file, which walks down from the folder one open descriptor at a time. An
 * error on that walk becomes a plain 404, and its text is dropped.
 */
#include "hub/api/web_app_route.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

namespace hub {
namespace {

constexpr std::string_view web_ui_off_text =
    "<p>The local web app is turned off on this hub. Use the Saltwhistler app, or turn it back on in the hub's "
    "settings.</p>\n";

constexpr std::string_view not_installed_text =
    "<p>This hub has not downloaded the web app yet. It fetches the latest signed release on its next update "
    "check, which needs internet access.</p>\n"
    "<p><a href=\"/console\">Open the hub console</a></p>\n";

// One screen of text under the hub's title.
std::string short_page(std::string_view paragraphs) {
  std::string page =
      "<!doctype html>\n"
      "<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Saltwhistler Hub</title></head>\n"
      "<body style=\"font-family: system-ui, sans-serif; margin: 3rem; max-width: 40rem\">\n"
      "<h1>Saltwhistler Hub</h1>\n";
  page.append(paragraphs).append("</body></html>\n");
  return page;
}

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // Swaps rather than closes: the old descriptor moves into `other` and is closed when that object
  // dies. In read_web_file that is `next`, at the end of each loop turn.
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Reads errno as it stands, so call it straight after the failed system call. In a return
// statement the text is built before the Fd destructors run, so their close cannot change it.
std::string errno_text() {
  return std::error_code(errno, std::generic_category()).message();
}

}  // namespace

// "/assets/x.js?v=2" gives "/assets/x.js", and "?x=1" gives "/". The view points into `target` or
// at a literal, so `target` must outlive it.
std::string_view request_path_of(std::string_view target) {
  const auto query = target.find('?');
  if (query != std::string_view::npos) target = target.substr(0, query);
  return target.empty() ? std::string_view("/") : target;
}

PageReply web_ui_off_reply() {
  return PageReply{404, html_content_type, std::nullopt, short_page(web_ui_off_text)};
}

PageReply web_app_not_installed_reply() {
  return PageReply{200, html_content_type, std::nullopt, short_page(not_installed_text)};
}

PageReply web_file_unreadable_reply() {
  return PageReply{404, plain_text_content_type, std::nullopt, "not found"};
}

std::expected<std::string, std::string> read_web_file(const std::filesystem::path& folder,
                                                      const std::filesystem::path& file) {
  // Works on the text alone, without touching the disk. With folder /w, /w/assets/app.js gives the
  // steps "assets" and "app.js", /hub.json gives ".." first, and /w itself gives "."; the last two
  // are refused.
  const auto relative = file.lexically_relative(folder);
  std::vector<std::string> steps;
  for (const auto& part : relative) steps.push_back(part.string());
  if (steps.empty() || steps.front() == "..") return std::unexpected("the file lies outside the web app folder");
  for (const auto& step : steps) {
    if (step.empty() || step == "." || step == "..") return std::unexpected("the file lies outside the web app folder");
  }

  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return std::unexpected(errno_text());
  // O_NOFOLLOW covers only the last part of a path, so each directory is opened by itself,
  // relative to the one before. The last step is left for the open after the loop.
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
    Fd next(::openat(dir.get(), steps[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return std::unexpected(errno_text());
    dir = std::move(next);
  }
  // O_NONBLOCK: a FIFO put in place of the file must not hold the reader up.
  Fd fd(::openat(dir.get(), steps.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(errno_text());
  struct stat st {};
  // Asks the open descriptor, not the path, so the answer holds for the very file read below. A
  // directory or FIFO can be opened read-only and is turned away here.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno_text());
  if (!S_ISREG(st.st_mode)) return std::unexpected("not a regular file");

  std::string content;
  // The size is only a hint for the allocation; the loop reads to the end of the file even if its
  // length changes meanwhile.
  content.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text());
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

PageReply web_app_reply(const std::optional<InstalledWebApp>& app, std::string_view target) {
  if (!app) return web_app_not_installed_reply();
  const std::string_view path = request_path_of(target);
  const auto file = resolve_web_path(app->folder, path);
  if (!file) return PageReply{200, html_content_type, no_cache_control, app->index_html};
  auto content = read_web_file(app->folder, *file);
  if (!content) return web_file_unreadable_reply();
  const bool asset = path.starts_with("/assets/");
  return PageReply{200, mime_type_for(*file), asset ? immutable_cache_control : no_cache_control, std::move(*content)};
}

}  // namespace hub
