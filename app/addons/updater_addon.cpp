/*
 * Finds, downloads, verifies and installs a newer build of the app at the page's request. A check
 * reads a release description from the configured endpoints and stores the offer in the resource
 * table; later commands name it by the id they were given. A download is kept only when its
 * signature fits the bytes, this platform's file name and the offered version. Installing writes
 * those bytes beside the target and renames them over it. Network and file work runs on the
 * blocking pool, with state that initialize must have set first.
 */
#include "app/addons/updater_addon.hpp"

#include <elf.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fmt/format.h>
#include <boost/asio/post.hpp>

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/addons/app_addons.hpp"
#include "app/addons/release_description.hpp"
#include "app/addons/resource_table.hpp"
#include "app/base/https_get.hpp"
#include "app/base/program_start.hpp"
#include "common/minisign.hpp"

namespace app {
namespace {

using json = nlohmann::json;

// Size and time limits handed to https_get: 1 MiB for a description, 512 MiB for a program.
constexpr std::size_t description_cap = 1024 * 1024;
constexpr std::size_t program_cap = 512 * 1024 * 1024;
constexpr auto description_limit = std::chrono::seconds(30);
constexpr auto program_limit = std::chrono::minutes(30);

struct Update : Resource {
  std::string version;
  // The parsed form of `version`, which the version named in the signature must equal.
  SemVer semver;
  std::string url;
  std::string signature;
  // One download or install of an update at a time: the page may ask twice.
  std::atomic<bool> busy{false};
  // Written at the very end of a successful download, so a failed repeat leaves the earlier bytes
  // in place. It stays set after an install, which can then be repeated without downloading.
  std::optional<std::string> downloaded;  // the verified program file, once downloaded
};

// This processor's ELF identity.
#if defined(__x86_64__)
constexpr unsigned elf_machine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned elf_machine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned elf_machine = EM_386;
#elif defined(__arm__)
constexpr unsigned elf_machine = EM_ARM;
#elif defined(__riscv)
constexpr unsigned elf_machine = EM_RISCV;
#else
#error "the updater does not know this processor's ELF machine number"
#endif
// Taken from this build, not from the kernel: a 32-bit build on a 64-bit system accepts 32-bit
// programs.
constexpr unsigned char elf_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char elf_data = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

std::optional<std::string> unbase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes, which must be cut off: "TQ==" decodes to three
  // bytes, of which two are dropped and one remains.
  auto pad = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  out.resize(static_cast<std::size_t>(n - pad));
  return out;
}

// The key line (the second line of the key file) of the settings' key text.
std::expected<common::MinisignPublicKey, std::string> settings_key(std::string_view pubkey) {
  // The setting holds the whole key file as base64, so decoding gives a first line to skip and
  // then the key line.
  auto text = unbase64(pubkey);
  if (!text) return std::unexpected(std::string("the updater's public key is not base64"));
  auto first = text->find('\n');
  if (first == std::string::npos) return std::unexpected(std::string("the updater's public key has no key line"));
  auto line = std::string_view(*text).substr(first + 1);
  // The newline after the key line is optional.
  if (auto end = line.find('\n'); end != std::string_view::npos) line = line.substr(0, end);
  return common::parse_minisign_public_key(line);
}

// Lets a signature made for "v1.2.0" match an offer of "1.2.0"; one "v" at most is removed.
std::string_view without_v(std::string_view version) {
  if (version.starts_with('v')) version.remove_prefix(1);
  return version;
}

std::string sentence_of(const std::string& what, const std::string& why) {
  return fmt::format("{}: {}", what, why);
}

// Posted jobs hold a plain `this`, so the add-on must outlive them. They read its members from
// other threads without a lock, which works because these are set in the constructor and
// initialize and not changed afterwards.
class UpdaterAddon : public Addon {
 public:
  // No target: the app's own program file, as it was when the app started.
  explicit UpdaterAddon(std::optional<std::filesystem::path> target) : Addon("updater"), target_(std::move(target)) {}

  std::expected<void, std::string> initialize(const AddonHost& host) override {
    runtime_ = &host.runtime;
    page_ = host.page;
    // Without a table from the host, ids live in a private one that this add-on alone can look up.
    resources_ = host.resources ? host.resources : std::make_shared<ResourceTable>();
    current_ = host.context.package.version;
    auto entry = host.context.configuration.addons.find("updater");
    if (entry == host.context.configuration.addons.end())
      return std::unexpected(std::string("no settings entry `updater`"));
    auto settings = read_updater_settings(entry->second);
    if (!settings) return std::unexpected(settings.error());
    settings_ = std::move(*settings);
    return {};
  }

  bool handle(std::string_view command, NativeCall& call) override {
    if (command == "check") {
      // The job copies `respond`, since `call` is a reference and the job may run after handle has
      // returned.
      post([this, respond = call.respond] { respond(check()); });
    } else if (command == "download" || command == "install" || command == "download_and_install") {
      auto args = CallArgs(call);
      auto rid = args.u64("rid");
      if (!rid) {
        call.respond(std::unexpected(rid.error()));
        return true;
      }
      std::optional<std::uint64_t> channel;
      // A plain install reports no progress, so its arguments are not searched for a channel.
      if (command != "install") {
        auto on_event = args.optional_u64("onEvent");
        if (!on_event) {
          call.respond(std::unexpected(on_event.error()));
          return true;
        }
        channel = *on_event;
      }
      // Null also when the id belongs to another kind of resource, so the page cannot pass off
      // some other object as an update.
      auto update = resources_->get<Update>(*rid);
      if (!update) {
        call.respond(std::unexpected(invalid_resource(*rid)));
        return true;
      }
      // exchange sets the flag and returns its old value in one step, so of two simultaneous
      // requests only one gets through. Doing it before posting refuses the second at once instead
      // of queueing it.
      if (update->busy.exchange(true)) {
        call.respond(std::unexpected(std::string("the update is already being downloaded or installed")));
        return true;
      }
      // Holding the shared pointer keeps the update alive even if the page closes its id while the
      // job runs.
      post([this, update, channel, step = std::string(command), respond = call.respond] {
        respond(run_step(*update, channel, step));
        update->busy = false;
      });
    } else {
      return false;
    }
    return true;
  }

 private:
  // One path serves three commands: "install" skips the first part, "download" stops after it, and
  // "download_and_install" runs both. A failed download ends the step before anything touches the
  // target.
  Answer run_step(Update& update, std::optional<std::uint64_t> channel, const std::string& step) {
    if (step != "install") {
      if (auto got = download(update, channel); !got) return std::unexpected(got.error());
    }
    if (step == "download") return nullptr;
    if (!update.downloaded) return std::unexpected(std::string("the update has not been downloaded"));
    // A target given at construction wins; otherwise the path the app was started from is looked
    // up now.
    auto target = target_ ? std::expected<std::filesystem::path, std::string>(*target_) : program_path();
    if (!target) return std::unexpected(fmt::format("the update could not be installed ({})", target.error()));
    auto installed = install_program_file(*target, *update.downloaded);
    if (!installed) return std::unexpected(installed.error());
    return nullptr;
  }

  template <typename F>
  void post(F&& job) {
    // Downloads block: never on the window's thread.
    boost::asio::post(runtime_->blocking(), std::forward<F>(job));
  }

  void progress(std::optional<std::uint64_t> channel, json message) {
    if (channel && page_) page_->call_back(*channel, std::move(message));
  }

  // Tries the endpoints in order until one decides. A failed request or an unexpected status moves
  // on to the next, while 204 means there is no update and ends the search. An endpoint without
  // https ends the whole check with an error, even if others follow it.
  Answer check() {
    if (settings_.endpoints.empty()) return std::unexpected(std::string("Updater does not have any endpoints set."));
    std::string last;
    for (const auto& endpoint : settings_.endpoints) {
      if (!endpoint.starts_with("https://")) {
        return std::unexpected(std::string("The configured updater endpoint must use a secure protocol like `https`."));
      }
      auto answer = https_get(endpoint, {description_cap, description_limit});
      if (!answer) {
        last = answer.error();
        continue;
      }
      if (answer->status == 204) return nullptr;
      if (answer->status != 200) {
        last = fmt::format("the release description answered {}", answer->status);
        continue;
      }
      // A 200 is final: if its description is refused, the remaining endpoints are not asked.
      return offer(answer->body);
    }
    // Holds the reason of the last endpoint tried; earlier ones are overwritten.
    return std::unexpected(sentence_of("Could not fetch a valid release description", last));
  }

  Answer offer(const std::string& body) {
    auto read = read_release_description(body, current_, updater_platform());
    if (!read) return std::unexpected(std::move(read.error()));
    // Nothing newer is answered with null, just like a 204.
    if (!*read) return nullptr;
    auto& release = **read;
    auto update = std::make_shared<Update>();
    update->version = release.version;
    // read_release_description has already parsed this same text, so the fallback is only a
    // formality.
    update->semver = parse_semver(release.version).value_or(SemVer{});
    update->url = std::move(release.url);
    update->signature = std::move(release.signature);
    // Every check that finds a release adds a new entry, even for a version offered before.
    auto rid = resources_->add(update);
    json answer{{"rid", rid},
                {"currentVersion", fmt::format("{}.{}.{}", current_.major, current_.minor, current_.patch)},
                {"version", update->version},
                {"date", release.date ? json(*release.date) : json(nullptr)},
                {"body", release.notes ? json(*release.notes) : json(nullptr)},
                {"rawJson", std::move(release.description)}};
    return answer;
  }

  // Everything that can be judged without the program file comes first, so a wrong key, file name
  // or version costs no download. Only the signature check over the bytes has to wait for them.
  std::expected<void, std::string> download(Update& update, std::optional<std::uint64_t> channel) {
    auto key = settings_key(settings_.pubkey);
    if (!key) return std::unexpected(sentence_of("the updater's public key cannot be read", key.error()));
    auto signature = common::parse_minisign_signature(update.signature);
    if (!signature) return std::unexpected(sentence_of("the update's signature cannot be read", signature.error()));
    // What the signature says it covers, checked before the download; it is the signer's word only
    // once the signature verifies below, the comment included.
    auto signed_release = read_release_comment(signature->trusted_comment);
    if (!signed_release)
      return std::unexpected(sentence_of("the update's signature is not for it", signed_release.error()));
    // On an x86_64 machine the comment must name "app-linux-x86_64" exactly. This stops a properly
    // signed build for another platform.
    if (signed_release->file != updater_program_file()) {
      return std::unexpected(fmt::format("the update's signature is not for it: it was made for {}, not {}",
                                         signed_release->file, updater_program_file()));
    }
    // Ties the signed bytes to the offered version. Without it, an older build with a valid
    // signature could be served under a newer number.
    auto signed_version = parse_semver(without_v(signed_release->version));
    if (!signed_version || !(*signed_version == update.semver)) {
      return std::unexpected(fmt::format("the update's signature is not for it: it was made for version {}, not {}",
                                         signed_release->version, update.version));
    }
    auto answer = https_get(update.url, {program_cap, program_limit});
    if (!answer) return std::unexpected(sentence_of("the update could not be downloaded", answer.error()));
    if (answer->status != 200)
      return std::unexpected(fmt::format("the update could not be downloaded: the host answered {}", answer->status));
    // The header only decides whether a length is reported; the number itself is the size of the
    // body received. All events follow the full transfer, so a body of 5000 bytes gives a Started
    // with 5000 and a single Progress with 5000.
    auto length = answer->header("Content-Length");
    progress(channel,
             {{"event", "Started"}, {"data", {{"contentLength", length ? json(answer->body.size()) : json(nullptr)}}}});
    progress(channel, {{"event", "Progress"}, {"data", {{"chunkLength", answer->body.size()}}}});
    // Must come before the bytes are stored below, because run_step installs whatever `downloaded`
    // holds without checking the signature again.
    if (auto verified = common::verify_minisign(*key, *signature, answer->body); !verified) {
      return std::unexpected(sentence_of("the update's signature does not verify", verified.error()));
    }
    progress(channel, {{"event", "Finished"}});
    update.downloaded = std::move(answer->body);
    return {};
  }

  std::optional<std::filesystem::path> target_;
  AppRuntime* runtime_ = nullptr;
  std::shared_ptr<PageChannel> page_;
  std::shared_ptr<ResourceTable> resources_;
  SemVer current_;
  UpdaterSettings settings_;
};

}  // namespace

// Missing or null `endpoints` gives an empty list, which is accepted here and refused later by
// check(). The key only has to be text at this point; it is decoded when a download starts, so a
// malformed one shows up there.
std::expected<UpdaterSettings, std::string> read_updater_settings(const nlohmann::ordered_json& entry) {
  auto bad = [](std::string_view why) {
    return std::unexpected(fmt::format("the settings entry `updater` cannot be read: {}", why));
  };
  if (!entry.is_object()) return bad("it is not an object");
  UpdaterSettings settings;
  if (auto endpoints = entry.find("endpoints"); endpoints != entry.end() && !endpoints->is_null()) {
    if (!endpoints->is_array()) return bad("`endpoints` is not a list");
    for (const auto& e : *endpoints) {
      if (!e.is_string()) return bad("an endpoint is not text");
      settings.endpoints.push_back(e.get<std::string>());
    }
  }
  auto pubkey = entry.find("pubkey");
  if (pubkey == entry.end() || !pubkey->is_string()) return bad("`pubkey` is missing or not text");
  settings.pubkey = pubkey->get<std::string>();
  return settings;
}

// The result, such as "linux-x86_64", is the key looked up under "platforms" in the description
// and also part of the expected file name. The machine name comes from the running kernel.
std::string updater_platform() {
  struct utsname u {};
  return fmt::format("linux-{}", ::uname(&u) == 0 ? u.machine : "unknown");
}

std::string updater_program_file() {
  return "app-" + updater_platform();
}

// Splits the comment at spaces and tabs and ignores words with other prefixes: "note:x
// file:app-linux-x86_64 version:1.2.0" yields the file and the version. The order of the words
// does not matter.
std::expected<SignedRelease, std::string> read_release_comment(std::string_view comment) {
  std::optional<std::string> file, version;
  while (!comment.empty()) {
    const auto start = comment.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    comment.remove_prefix(start);
    const auto word = comment.substr(0, comment.find_first_of(" \t"));
    comment.remove_prefix(word.size());
    const auto take = [&](std::string_view key, std::optional<std::string>& into) -> std::expected<void, std::string> {
      if (!word.starts_with(key)) return {};
      // A repeated name is refused rather than letting the first or last one win, so the comment
      // has a single reading.
      if (into)
        return std::unexpected(fmt::format("its trusted comment names {} twice", key.substr(0, key.size() - 1)));
      into = std::string(word.substr(key.size()));
      return {};
    };
    if (auto ok = take("file:", file); !ok) return std::unexpected(ok.error());
    if (auto ok = take("version:", version); !ok) return std::unexpected(ok.error());
  }
  // A bare "file:" stores an empty text, which counts as missing.
  if (!file || file->empty()) return std::unexpected(std::string("its trusted comment names no file"));
  if (!version || version->empty()) return std::unexpected(std::string("its trusted comment names no version"));
  return SignedRelease{std::move(*file), std::move(*version)};
}

// Judges a program by the first 20 bytes of its ELF header: 16 of identification, then two each
// for type and machine. Word size and byte order are compared first, so the two-byte fields can be
// read in this machine's own order.
std::expected<void, std::string> check_program_for_this_machine(std::string_view head) {
  if (head.size() < EI_NIDENT || !head.starts_with(ELFMAG)) return std::unexpected(std::string("it is not a program"));
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  if (byte(EI_CLASS) != elf_class || byte(EI_DATA) != elf_data || byte(EI_VERSION) != EV_CURRENT) {
    return std::unexpected(std::string("it is a program for another kind of computer"));
  }
  // e_type and e_machine follow the identification in both word sizes.
  if (head.size() < EI_NIDENT + 4) return std::unexpected(std::string("it is not a whole program"));
  // Joins two bytes into a number: in little-endian order 0x3E followed by 0x00 gives 62, the
  // number for x86-64.
  const auto half = [&](std::size_t i) {
    return static_cast<unsigned>(elf_data == ELFDATA2LSB ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1));
  };
  const unsigned type = half(EI_NIDENT), machine = half(EI_NIDENT + 2);
  // Position-independent executables carry the type ET_DYN, so both types must pass.
  if (type != ET_EXEC && type != ET_DYN) return std::unexpected(std::string("it is not a program"));
  if (machine != elf_machine) return std::unexpected(std::string("it is a program for another kind of computer"));
  return {};
}

// Builds the new program in a staging file and renames it into place last, so a failure on the way
// leaves the old program as it was.
std::expected<void, std::string> install_program_file(const std::filesystem::path& target, std::string_view program) {
  struct stat st {};
  // Keeps the permissions of the program being replaced: the mask turns 0100755 into 0755 by
  // dropping the file type bits. If the target cannot be examined, 0755 is used.
  mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
  auto staged = target;
  // Appends to the file name, so "/opt/x/app" becomes "/opt/x/app.update-1234" in the same folder.
  // rename cannot cross file systems, which is why the file is staged there.
  staged += fmt::format(".update-{}", ::getpid());
  // Only a file this call made is ever removed: whatever else stands at the staging name stays.
  int fd = ::open(staged.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0)
    return std::unexpected(fmt::format("the update could not be installed (staging: {})", std::strerror(errno)));
  auto fail = [&](std::string sentence) {
    ::close(fd);
    ::unlink(staged.c_str());
    return std::unexpected(std::move(sentence));
  };
  // The sentence is formatted before fail() runs, so close and unlink cannot overwrite the errno
  // it reports.
  auto failed_step = [&](std::string_view step) {
    return fail(fmt::format("the update could not be installed ({}: {})", step, std::strerror(errno)));
  };
  std::size_t done = 0;
  // write may take only part of the data, so the loop goes on from where it stopped, and an
  // interrupted call is repeated.
  while (done < program.size()) {
    auto n = ::write(fd, program.data() + done, program.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed_step("writing");
    done += static_cast<std::size_t>(n);
  }
  // fchmod sets the exact mode, which open would have narrowed by the umask. fsync comes before
  // the rename so that the program's name does not lead to unwritten data after a crash.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return failed_step("finishing");
  // The staged file itself is judged, as it will run.
  std::array<char, 64> head{};
  // pread reads from the start whatever the write position, and needs the O_RDWR above. Only the
  // bytes actually read are passed on, so a short file is judged at its true length.
  const auto got = ::pread(fd, head.data(), head.size(), 0);
  if (got < 0) return failed_step("checking");
  if (auto runs = check_program_for_this_machine(std::string_view(head.data(), static_cast<std::size_t>(got))); !runs) {
    return fail(fmt::format("the update could not be installed: {}", runs.error()));
  }
  // The name switches to the new file in one step, while a running copy keeps using the old one.
  // The descriptor is still open here because a failure closes it through fail().
  if (::rename(staged.c_str(), target.c_str()) != 0) return failed_step("replacing the program");
  ::close(fd);
  return {};
}

std::unique_ptr<Addon> make_updater_addon() {
  // With no target given, run_step asks program_path() at each install.
  return std::make_unique<UpdaterAddon>(std::nullopt);
}

std::unique_ptr<Addon> make_updater_addon(std::filesystem::path program) {
  return std::make_unique<UpdaterAddon>(std::move(program));
}

}  // namespace app
