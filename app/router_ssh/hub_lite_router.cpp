/*
 * Works on a router over SSH for several commands: the handlers read their arguments, refuse bad
 * ones before connecting, run shell text on the router and turn what it printed into an answer.
 * Enrolment keeps one session through three runs (check, write, verification), because each step
 * depends on the one before; the other handlers connect for a single run. Failures travel as ready
 * sentences in the unexpected side and pass on unchanged. The printed markers decide the outcome,
 * so script texts and the strings searched for here must change together.
 */
#include "app/router_ssh/hub_lite_router.hpp"

#include <utility>

#include <fmt/format.h>

#include "app/router_ssh/hub_lite_conf.hpp"
#include "app/router_ssh/router_script.hpp"

namespace app::router_ssh {
namespace {

// A plain substring search: a marker counts wherever it stands in the output, even inside a longer
// line, so no marker may be part of another one.
bool contains(std::string_view text, std::string_view marker) {
  return text.find(marker) != std::string_view::npos;
}

// The enrolment on a signed-in connection: the check, the write with the restart, the
// verification; the answer text or the sentence.
boost::asio::awaitable<std::expected<std::string, std::string>> enroll_on(RouterSshSession& session,
                                                                          const std::string& config,
                                                                          const std::string& token_line) {
  auto checked = co_await ssh_run(session, std::string(ENROLL_CHECK_COMMAND));
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  // The OS is judged before the agent, so a router that has the agent's program but not the OS
  // gets this sentence.
  if (!contains(checked->text, "SW_OS")) {
    co_return std::unexpected(
        std::string("This router is not running Saltwhistler OS — install Saltwhistler OS on it first (below)."));
  }
  if (!contains(checked->text, "HUB_LITE")) {
    co_return std::unexpected(
        std::string("This router's Saltwhistler OS has no hub-lite — update Saltwhistler OS and try again."));
  }

  // A named local, since the run gets only a view of the script and the text must live until the
  // run has ended.
  const std::string script = enroll_script(config);
  const std::string_view input = script;
  // Whether the write took effect is the verification's to say.
  auto written = co_await ssh_run(session, "sh -s", input);
  if (!written) co_return std::unexpected(std::move(written.error()));

  // The token goes on standard input: a command line is on the router's process list for any
  // user there to read.
  const std::string wanted = token_line + "\n";
  auto verified = co_await ssh_run(session, std::string(ENROLL_VERIFY_COMMAND), std::string_view(wanted));
  if (!verified) co_return std::unexpected(std::move(verified.error()));
  // Judged before RUNNING: an agent that still runs with its old file would print RUNNING too,
  // which says nothing about the new key.
  if (!contains(verified->text, "CONF_OK")) {
    co_return std::unexpected(std::string("The new key was not written to the router — nothing changed on it."));
  }
  // A missing RUNNING is still a success, because CONF_OK has already shown the key in the file.
  if (contains(verified->text, "RUNNING")) co_return std::string("Connected — the router now reports on its own.");
  co_return std::string("Key in place. The router hasn't started reporting yet — it should within a minute.");
}

}  // namespace

// The restart line joins the writer inside one wrapped function, so the router's shell must have
// read both before it runs either.
std::string enroll_script(std::string_view config) {
  return whole_script("ovik_enrol", hub_lite_conf_writer(config) + std::string(ENROLL_RESTART_LINE));
}

boost::asio::awaitable<Answer> enroll_sw_os_hub_lite(RouterSshContext context, const CallArgs& args) {
  auto read = read_args(args, text_arg("host"), text_arg("password"), text_arg("config"), port_arg());
  if (!read) co_return std::unexpected(std::move(read.error()));
  auto [host, password, config, port] = std::move(*read);
  // Must come before the token lookup below: a configuration without a token line is refused here,
  // which is what allows the result to be dereferenced unchecked.
  if (auto refused = check_hub_lite_config(config)) co_return std::unexpected(std::move(*refused));
  // Kept whole: the file must hold exactly this line.
  const std::string token_line(*find_device_token_line(config));

  auto session = co_await ssh_connect(std::move(context), std::move(host), port, std::move(password));
  if (!session) co_return std::unexpected(std::move(session.error()));
  auto enrolled = co_await enroll_on(*session, config, token_line);
  session = std::unexpected(std::string());  // dropped before the answer goes back
  co_return text_answer(std::move(enrolled));
}

// The accepted path is pasted into a single-quoted printf format on the router, so a quote, a
// percent sign or a backslash would change the script's meaning.
bool is_serial_device_path(std::string_view path) {
  constexpr std::string_view prefix = "/dev/tty";
  // The prefix has 8 characters, so the total runs from 9 to 40; "/dev/ttyUSB0" has 12.
  if (path.size() < prefix.size() + 1 || path.size() > 40 || !path.starts_with(prefix)) return false;
  for (const char c : path.substr(prefix.size())) {
    // Explicit ranges keep the test independent of the locale and turn down bytes beyond ASCII
    // whether char is signed or not.
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Old settings are deleted before the new one is appended, so repeated calls do not pile up lines.
// With set -e, a failing sed or printf ends the script before OVIK_GPS_SET, while the restart's
// "|| true" lets the marker follow even when the init script fails.
std::string gps_source_script(const std::optional<std::string>& device) {
  std::string script =
      "set -e\n"
      "[ -f /etc/ovik-hub-lite.conf ] || { echo OVIK_NO_CONF; exit 0; }\n"
      "sed -i '/^GPS_SOURCE=/d;/^GPS_DEVICE=/d' /etc/ovik-hub-lite.conf\n";
  if (device) {
    script += fmt::format("printf 'GPS_SOURCE=nmea\\nGPS_DEVICE={}\\n' >> /etc/ovik-hub-lite.conf\n", *device);
  } else {
    script += "printf 'GPS_SOURCE=auto\\n' >> /etc/ovik-hub-lite.conf\n";
  }
  script +=
      "/etc/init.d/ovik-hub-lite restart >/dev/null 2>&1 || true\n"
      "echo OVIK_GPS_SET\n";
  return whole_script("ovik_gps_source", script);
}

boost::asio::awaitable<Answer> set_hub_lite_gps_device(RouterSshContext context, const CallArgs& args) {
  auto read = read_args(args, text_arg("host"), text_arg("password"), optional_text_arg("device"), port_arg());
  if (!read) co_return std::unexpected(std::move(read.error()));
  auto [host, password, device, port] = std::move(*read);
  // Empty text is a given device and is refused; an absent or null one skips this check and
  // selects GPS_SOURCE=auto.
  if (device && !is_serial_device_path(*device)) {
    co_return std::unexpected(fmt::format("{} is not a serial device path.", *device));
  }
  auto output = co_await run_on_router(ssh_connect(std::move(context), std::move(host), port, std::move(password)),
                                       "sh -s", gps_source_script(device));
  if (!output) co_return std::unexpected(std::move(output.error()));
  // The script exits right after this marker, so it never prints both.
  if (contains(output->text, "OVIK_NO_CONF")) {
    co_return std::unexpected(
        std::string("The reporting agent isn't installed on this router yet — set up cloud reporting first."));
  }
  if (contains(output->text, "OVIK_GPS_SET")) {
    co_return nlohmann::json("GPS receiver setting applied — the agent restarts and uses it on its next fix.");
  }
  co_return std::unexpected(std::string("The router did not confirm the GPS setting."));
}

// Nothing is judged here: the printed text is the answer, and it holds the OVIK_AT_PORT line even
// when no device was found.
boost::asio::awaitable<Answer> list_router_serial_ports(RouterSshContext context, const CallArgs& args) {
  auto read = read_args(args, text_arg("host"), text_arg("password"), port_arg());
  if (!read) co_return std::unexpected(std::move(read.error()));
  auto [host, password, port] = std::move(*read);
  auto output = co_await run_on_router(ssh_connect(std::move(context), std::move(host), port, std::move(password)),
                                       std::string(SERIAL_PORTS_SCRIPT));
  co_return text_answer(std::move(output));
}

// The tool's error output is merged into its normal output so that the caller sees both. A missing
// tool prints a sentence the same way, which makes it an answer and not a refusal.
std::string usb_gps_command(bool force) {
  return fmt::format(
      "if command -v ovik-setup-usb-gps >/dev/null 2>&1; then ovik-setup-usb-gps{} 2>&1; "
      "else echo 'ovik-setup-usb-gps: not found on this router'; fi",
      force ? " --force-install" : "");
}

boost::asio::awaitable<Answer> setup_usb_gps(RouterSshContext context, const CallArgs& args) {
  auto read = read_args(args, text_arg("host"), text_arg("password"), optional_boolean_arg("force"), port_arg());
  if (!read) co_return std::unexpected(std::move(read.error()));
  auto [host, password, force, port] = std::move(*read);
  auto output = co_await run_on_router(ssh_connect(std::move(context), std::move(host), port, std::move(password)),
                                       usb_gps_command(force.value_or(false)));
  co_return text_answer(std::move(output));
}

}  // namespace app::router_ssh
