#pragma once

// The router agent's configuration file, /etc/ovik-hub-lite.conf: the checks a configuration text
// from the front end must pass before anything is written, and the shell scripts that write it
// (carrying the router's management key and a few settings of the old file across), stage it for
// a flash with a backup of the live file, and put that backup back. Pure text functions: callers
// feed the scripts to "sh -s" on the router.

#include <optional>
#include <string>
#include <string_view>

namespace app::router_ssh {

inline constexpr std::string_view HUB_LITE_CONF_PATH = "/etc/ovik-hub-lite.conf";
inline constexpr std::string_view HUB_LITE_CONF_NEW_PATH = "/etc/ovik-hub-lite.conf.new";
inline constexpr std::string_view HUB_LITE_CONF_BACKUP_PATH = "/tmp/sw-prev-hub-lite.conf";
// Staging leaves this instead of a backup when the router had no configuration, so that the
// restore removes a live file only when there was none before.
inline constexpr std::string_view HUB_LITE_CONF_ABSENT_PATH = "/tmp/sw-prev-hub-lite.absent";
// The end marker of the here-document that carries the text; no text may hold it.
inline constexpr std::string_view HUB_LITE_CONF_END_MARKER = "OVIK_EOF_7f3a";

// Nothing when the text may be written, else the sentence: nothing supplied, the reserved marker,
// a control character (only TAB, CR and LF may appear), no device-token line.
std::optional<std::string> check_hub_lite_config(std::string_view text);

// The first line that is exactly DEVICE_TOKEN="<letters, digits, - or _>" once the whitespace
// around it is removed, without that whitespace; a part of `text`.
std::optional<std::string_view> find_device_token_line(std::string_view text);

// The script that replaces the file with `text` (its trailing whitespace removed, its token line
// written as find_device_token_line gives it) and carries the old file's last MGMT_KEY value and
// its SHELLY_SECRET, LINKTAP_ALLOWED and HUB_NAME lines across. It prints nothing; the file is
// replaced only by its last step, a rename, with mode 600. These are the lines of a script's body:
// a caller adds its own lines and feeds the whole as whole_script() makes it.
std::string hub_lite_conf_writer(std::string_view text);

// The script that backs the live file up (or records that there was none), then writes `text`
// as the writer does and prints SW_CONF_STAGED. A backup that cannot be made stops it before
// anything is written. A whole script, ready for "sh -s".
std::string stage_hub_lite_conf(std::string_view text);

// One line that puts the router's own configuration back after a staging: the backup when there
// was one, no file when staging recorded that there was none, and the live file untouched when
// staging recorded neither. It prints SW_CONF_RESTORED.
inline constexpr std::string_view HUB_LITE_CONF_RESTORE =
    "if [ -f /tmp/sw-prev-hub-lite.conf ]; then mv -f /tmp/sw-prev-hub-lite.conf /etc/ovik-hub-lite.conf; "
    "elif [ -f /tmp/sw-prev-hub-lite.absent ]; then rm -f /etc/ovik-hub-lite.conf /tmp/sw-prev-hub-lite.absent; fi; "
    "echo SW_CONF_RESTORED";

// `text` without whitespace (Unicode's White_Space characters) at its end, or at both ends.
std::string_view trim_white_space_end(std::string_view text);
std::string_view trim_white_space(std::string_view text);

}  // namespace app::router_ssh
