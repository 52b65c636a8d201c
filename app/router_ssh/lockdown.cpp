#include "app/router_ssh/lockdown.hpp"

#include <utility>

#include <fmt/format.h>

#include "app/router_ssh/router_script.hpp"

namespace app::router_ssh {
namespace {

bool is_approved_address(std::string_view mac) {
  if (mac.size() != 17) return false;
  for (std::size_t i = 0; i < mac.size(); ++i) {
    const char c = mac[i];
    if (i % 3 == 2) {
      if (c != ':') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// A run that stops before its commit takes back everything it staged, so that no later commit
// (the app's next apply included) can carry half a lockdown: deleted rules, or a rule with only
// some of its options, which the firewall would read by its defaults. The clean-up also removes
// what a run cut short by an earlier app could have committed: a rule with no name, no target and
// at most a zone, which holds nothing an owner's rule needs and which the firewall's defaults turn
// into a rejection of what it matches (for a lone `src 'lan'`, the LAN's traffic to the router:
// its SSH, DNS, DHCP and web page). A rule that says what it does (a target, or any option beyond
// one zone) stays, named or not.
constexpr std::string_view clean_up_block =
    "set -e\n"
    "trap 'uci -q revert firewall' EXIT\n"
    "trap 'exit 1' HUP INT TERM PIPE\n"
    "# uci renumbers the anonymous rules after each delete: delete from the highest position down.\n"
    "i=0; DEL=\"\"\n"
    "while uci -q get firewall.@rule[$i] >/dev/null 2>&1; do\n"
    "case \"$(uci -q get firewall.@rule[$i].name)\" in\n"
    "ovik_lk_*) DEL=\"$i $DEL\";;\n"
    "'') case \"$(uci -q show firewall.@rule[$i] | sed '1d; s/^[^.]*\\.[^.]*\\.\\([^=]*\\)=.*/\\1/' | tr '\\n' ' ')\" "
    "in\n"
    "''|'src '|'dest ') DEL=\"$i $DEL\";;\n"
    "esac;;\n"
    "esac\n"
    "i=$((i+1))\n"
    "done\n"
    "for j in $DEL; do uci delete firewall.@rule[$j]; done\n"
    "GUEST=0\n"
    "if uci show firewall 2>/dev/null | grep -q \"name='guest'\"; then GUEST=1; fi\n";

constexpr std::string_view deny_block =
    "n=$(uci add firewall rule)\n"
    "uci set firewall.$n.name='ovik_lk_deny'\n"
    "uci set firewall.$n.src='lan'\n"
    "uci set firewall.$n.dest='wan'\n"
    "uci set firewall.$n.target='REJECT'\n"
    "uci set firewall.$n.proto='all'\n"
    "if [ \"$GUEST\" = 1 ]; then\n"
    "n=$(uci add firewall rule)\n"
    "uci set firewall.$n.name='ovik_lk_deny_guest'\n"
    "uci set firewall.$n.src='guest'\n"
    "uci set firewall.$n.dest='wan'\n"
    "uci set firewall.$n.target='REJECT'\n"
    "uci set firewall.$n.proto='all'\n"
    "fi\n";

std::string apply_block() {
  return std::string(
             "uci commit firewall\n"
             "# Committed: nothing is left to take back.\n"
             "trap - EXIT\n"
             "/etc/init.d/firewall reload >/dev/null 2>&1 || true\n"
             "# The firewall's rules take effect about 10 s after the reload returns; waiting makes the\n"
             "# report below the state the router enforces.\n"
             "sleep 11\n"
             "echo OVIK_LK_APPLIED\n") +
         std::string(LOCKDOWN_READ_COMMAND) + "\n";
}

void append_allow(std::string& script, std::size_t index, std::string_view mac) {
  script += fmt::format(
      "n=$(uci add firewall rule)\n"
      "uci set firewall.$n.name='ovik_lk_allow_{0}'\n"
      "uci set firewall.$n.src='lan'\n"
      "uci set firewall.$n.dest='wan'\n"
      "uci set firewall.$n.src_mac='{1}'\n"
      "uci set firewall.$n.target='ACCEPT'\n"
      "uci set firewall.$n.proto='all'\n"
      "if [ \"$GUEST\" = 1 ]; then\n"
      "n=$(uci add firewall rule)\n"
      "uci set firewall.$n.name='ovik_lk_allow_g{0}'\n"
      "uci set firewall.$n.src='guest'\n"
      "uci set firewall.$n.dest='wan'\n"
      "uci set firewall.$n.src_mac='{1}'\n"
      "uci set firewall.$n.target='ACCEPT'\n"
      "uci set firewall.$n.proto='all'\n"
      "fi\n",
      index, mac);
}

}  // namespace

std::expected<std::string, std::string> build_lockdown_script(bool catch_all,
                                                              const std::vector<std::string>& allow_macs) {
  if (allow_macs.size() > MAX_APPROVED_DEVICES) {
    return std::unexpected(fmt::format("Too many approved devices (max {})", MAX_APPROVED_DEVICES));
  }
  for (const auto& mac : allow_macs) {
    if (!is_approved_address(mac)) {
      return std::unexpected(std::string("An approved-device entry is not a valid hardware address."));
    }
  }
  std::string script(clean_up_block);
  if (catch_all) {
    for (std::size_t index = 0; index < allow_macs.size(); ++index) append_allow(script, index, allow_macs[index]);
    script += deny_block;
  }
  script += apply_block();
  return whole_script("ovik_lockdown", script);
}

boost::asio::awaitable<Answer> apply_lockdown(RouterSshContext context, const CallArgs& args) {
  auto read = read_args(args, text_arg("host"), text_arg("password"), boolean_arg("catchAll"),
                        text_list_arg("allowMacs"), port_arg());
  if (!read) co_return std::unexpected(std::move(read.error()));
  auto [host, password, catch_all, allow_macs, port] = std::move(*read);
  auto script = build_lockdown_script(catch_all, allow_macs);
  if (!script) co_return std::unexpected(std::move(script.error()));
  auto output =
      co_await run_on_router(lockdown_ssh_connect(std::move(context), std::move(host),
                                                  port.value_or(default_router_ssh_port), std::move(password)),
                             "sh -s", std::move(*script));
  if (!output) co_return std::unexpected(std::move(output.error()));
  if (output->text.find("OVIK_LK_APPLIED") == std::string::npos) {
    co_return std::unexpected(std::string(
        "The router did not confirm the change — its firewall state is unknown. Reload to see what is actually "
        "applied."));
  }
  co_return nlohmann::json(std::move(output->text));
}

boost::asio::awaitable<Answer> read_lockdown(RouterSshContext context, const CallArgs& args) {
  auto read = read_args(args, text_arg("host"), text_arg("password"), port_arg());
  if (!read) co_return std::unexpected(std::move(read.error()));
  auto [host, password, port] = std::move(*read);
  auto output =
      co_await run_on_router(lockdown_ssh_connect(std::move(context), std::move(host),
                                                  port.value_or(default_router_ssh_port), std::move(password)),
                             std::string(LOCKDOWN_READ_COMMAND));
  co_return text_answer(std::move(output));
}

}  // namespace app::router_ssh
