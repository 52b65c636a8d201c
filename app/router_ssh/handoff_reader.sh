#!/bin/sh
# The settings hand-off reader. Run on a router on its stock firmware just before it is flashed: it
# reads the router's LAN, access point, Wi-Fi uplink, LTE modem, address reservations, root
# password hash, SSH keys and agent configuration from the vendor's configuration, writes them as
# the site document etc/sw/site.json into /tmp/sw-handoff.tgz (the archive sysupgrade carries into
# the new system), and prints a summary that names no secret: keys and passwords only as byte
# counts, the PIN only as set or none.
#
# The app pins this file's exact bytes; any change here needs new pins
# (scripts/pin-handoff-reader).

# The whole reader is one function, called on the last line: the shell runs nothing of it until
# all of it has arrived, so a connection cut on the way runs nothing at all. (Its body is not
# indented: one expansion below holds a line break followed by its pattern.)
sw_handoff_reader() {
# Everything written from here on is the owner's alone: the document holds Wi-Fi keys, the LTE
# password and PIN and the root password hash.
umask 077
# An older archive must never pass for this run's, whatever stops this one.
rm -f /tmp/sw-handoff.tgz

T=/tmp/sw-handoff
S=/tmp/sw-site.$$
trap 'rm -rf "$T" "$S"' EXIT
trap 'exit 1' HUP INT TERM
# Section names such as @wifi-iface[0] are words, never patterns.
set -f

. /usr/share/libubox/jshn.sh

rm -rf "$T"
mkdir -p "$T/etc/sw" "$T/etc/dropbear"
# The folders' own entries travel in the archive and are restored over the new system's: they
# keep the modes those folders have there. The files inside stay the owner's alone.
chmod 755 "$T/etc" "$T/etc/sw"
chmod 700 "$T/etc/dropbear"

get() {
	uci -q get "$1" 2>/dev/null
}

lower() {
	printf '%s' "$1" | tr 'A-Z' 'a-z'
}

# The band of a Wi-Fi interface (2g, 5g or 6g), or nothing when it cannot be told.
band_of() {
	radio=$(get "wireless.$1.device")
	band=
	hwmode=
	if [ -n "$radio" ]; then
		band=$(lower "$(get "wireless.$radio.band")")
		hwmode=$(get "wireless.$radio.hwmode")
	fi
	case "$band" in
	2g | 5g | 6g)
		echo "$band"
		return
		;;
	esac
	case "$hwmode" in
	11a | 11ac)
		echo 5g
		return
		;;
	11b | 11g)
		echo 2g
		return
		;;
	esac
	case "$1" in
	*5g) echo 5g ;;
	*2g) echo 2g ;;
	esac
}

# The access point on the LAN (the 2.4 GHz one when there is one) and the first Wi-Fi uplink.
ap=
ap_2g=
sta=
for s in $(uci -q show wireless 2>/dev/null | sed -n 's/^wireless\.\([^.=]*\)=wifi-iface$/\1/p'); do
	[ "$(get "wireless.$s.disabled")" = 1 ] && continue
	mode=$(get "wireless.$s.mode")
	net=$(get "wireless.$s.network")
	if [ "$mode" = ap ] && [ "$net" = lan ]; then
		[ -n "$ap" ] || ap=$s
		if [ -z "$ap_2g" ] && [ "$(band_of "$s")" = 2g ]; then ap_2g=$s; fi
	elif [ "$mode" = sta ]; then
		[ -n "$sta" ] || sta=$s
	fi
done
[ -n "$ap_2g" ] && ap=$ap_2g

# The LTE modem setting: a modem interface of the network, else the vendor's per-SIM section.
lte=
for s in $(uci -q show network 2>/dev/null | sed -n 's/^network\.\(modem_[^.=]*\)=interface$/\1/p'); do
	case "$(get "network.$s.proto")" in
	dhcp | dhcpv6 | static | none) continue ;;
	esac
	lte=network.$s
	break
done
glmodem_sections=$(uci -q show glmodem 2>/dev/null | sed -n 's/^glmodem\.\([^.=]*\)=.*$/\1/p')
if [ -z "$lte" ]; then
	for s in $glmodem_sections; do
		if [ -n "$(get "glmodem.$s.apn")" ] || [ -n "$(get "glmodem.$s.proto")" ]; then
			lte=glmodem.$s
			break
		fi
	done
fi

warnings=
if [ -n "$lte" ]; then
	auth_read=$(get "$lte.auth")
	case "$(lower "$auth_read")" in
	'' | none) auth=none ;;
	pap) auth=pap ;;
	chap) auth=chap ;;
	both | pap/chap | pap_chap | papchap | pap-chap) auth=both ;;
	*)
		auth=
		warnings="$warnings auth '$auth_read' not carried;"
		;;
	esac

	pdp_read=$(get "$lte.pdptype")
	[ -n "$pdp_read" ] || pdp_read=$(get "$lte.ip_type")
	case "$(lower "$pdp_read")" in
	'') pdptype= ;;
	ip | ipv4) pdptype=ipv4 ;;
	ipv6) pdptype=ipv6 ;;
	ipv4v6) pdptype=ipv4v6 ;;
	*)
		pdptype=
		warnings="$warnings ip type '$pdp_read' not carried;"
		;;
	esac

	pin=$(get "$lte.pincode")
	[ -n "$pin" ] || pin=$(get "$lte.pin_code")
	if [ -z "$pin" ]; then
		pins=0
		for s in $glmodem_sections; do
			p=$(get "glmodem.$s.pincode")
			[ -n "$p" ] || continue
			pins=$((pins + 1))
			one_pin=$p
		done
		[ "$pins" = 1 ] && pin=$one_pin
	fi
	if [ -n "$pin" ]; then
		case "$pin" in
		*[!0-9]*) pin_ok= ;;
		*) [ "${#pin}" -ge 4 ] && [ "${#pin}" -le 8 ] && pin_ok=1 || pin_ok= ;;
		esac
		if [ -z "$pin_ok" ]; then
			pin=
			warnings="$warnings a SIM PIN that is not 4 to 8 digits not carried;"
		fi
	fi
fi

root_hash=$(sed -n 's/^root:\([^:]*\).*$/\1/p' /etc/shadow 2>/dev/null)
root_hash=${root_hash%%
*}

json_init
json_add_int v 1
json_add_string source "glinet $(cat /etc/glversion 2>/dev/null) $(cat /tmp/sysinfo/board_name 2>/dev/null)"
json_add_object lan
json_add_string ip "$(get network.lan.ipaddr)"
json_add_string mask "$(get network.lan.netmask)"
json_close_object
country=
if [ -n "$ap" ]; then
	radio=$(get "wireless.$ap.device")
	[ -n "$radio" ] && country=$(get "wireless.$radio.country")
fi
json_add_string country "$country"
if [ -n "$ap" ]; then
	json_add_object ap
	json_add_string ssid "$(get "wireless.$ap.ssid")"
	json_add_string enc "$(get "wireless.$ap.encryption")"
	json_add_string key "$(get "wireless.$ap.key")"
	band=$(band_of "$ap")
	[ -n "$band" ] && json_add_string band "$band"
	json_close_object
fi
if [ -n "$sta" ]; then
	json_add_object uplink
	json_add_string type wifi
	json_add_string ssid "$(get "wireless.$sta.ssid")"
	json_add_string enc "$(get "wireless.$sta.encryption")"
	json_add_string key "$(get "wireless.$sta.key")"
	[ -n "$UPLINK_ROLE" ] && json_add_string role "$UPLINK_ROLE"
	band=$(band_of "$sta")
	[ -n "$band" ] && json_add_string band "$band"
	json_close_object
fi
if [ -n "$lte" ]; then
	json_add_object lte
	json_add_string apn "$(get "$lte.apn")"
	[ -n "$pin" ] && json_add_string pincode "$pin"
	if [ -n "$auth" ]; then
		json_add_string auth "$auth"
		if [ "$auth" != none ]; then
			json_add_string username "$(get "$lte.username")"
			json_add_string password "$(get "$lte.password")"
		fi
	fi
	[ -n "$pdptype" ] && json_add_string pdptype "$pdptype"
	[ "$(get "$lte.disabled")" = 1 ] && json_add_boolean disabled 1
	json_close_object
fi
json_add_array reservations
for s in $(uci -q show dhcp 2>/dev/null | sed -n 's/^dhcp\.\([^.=]*\)=host$/\1/p'); do
	json_add_object ""
	json_add_string name "$(get "dhcp.$s.name")"
	json_add_string mac "$(get "dhcp.$s.mac")"
	json_add_string ip "$(get "dhcp.$s.ip")"
	json_close_object
done
json_close_array
json_add_string rootHash "$root_hash"

json_dump >"$T/etc/sw/site.json"
for f in authorized_keys dropbear_ed25519_host_key; do
	[ -f "/etc/dropbear/$f" ] && cp "/etc/dropbear/$f" "$T/etc/dropbear/"
done
for f in /etc/ovik-hub-lite.conf /etc/ovik-hub-lite.keys; do
	[ -f "$f" ] && cp -p "$f" "$T/etc/"
done

if [ ! -s "$T/etc/sw/site.json" ]; then
	echo "handoff incomplete" >&2
	exit 1
fi
if ! tar czf /tmp/sw-handoff.tgz -C "$T" etc; then
	rm -f /tmp/sw-handoff.tgz
	echo "tar failed" >&2
	exit 1
fi
rm -rf "$T"

# The summary, read back from the archive itself.
tar xzOf /tmp/sw-handoff.tgz etc/sw/site.json >"$S" 2>/dev/null
chmod 600 "$S"
member() {
	jsonfilter -i "$S" -e "@.$1" 2>/dev/null
}
bytes() {
	member "$1" | wc -c | tr -d ' '
}
echo "lan $(member lan.ip)/$(member lan.mask)"
ssid=$(member ap.ssid)
[ -n "$ssid" ] && echo "ap '$ssid' $(member ap.enc) key:$(bytes ap.key)B"
ssid=$(member uplink.ssid)
[ -n "$ssid" ] && echo "uplink '$ssid' $(member uplink.enc) key:$(bytes uplink.key)B"
if [ -n "$lte" ]; then
	pin_state=none
	[ -n "$(member lte.pincode)" ] && pin_state=set
	line="lte ($lte) apn '$(member lte.apn)' auth:$(member lte.auth) pin:$pin_state password:$(bytes lte.password)B"
	[ -n "$warnings" ] && line="$line WARNING:$warnings"
	echo "$line"
fi
rm -f "$S"
echo "tarball:"
tar tzf /tmp/sw-handoff.tgz
}
sw_handoff_reader
