# A fake of OpenWrt's JSON shell library (/usr/share/libubox/jshn.sh) for fake routers, covering
# only what the settings hand-off reader uses: json_init, json_add_string, json_add_int,
# json_add_boolean, json_add_object / json_close_object, json_add_array / json_close_array (members
# of an array are added with an empty name) and json_dump, which prints the document on one line.
# Sourced by a POSIX shell. The document is built as a jq program whose texts are jq variables
# (never program text), which one jq run at json_dump turns into JSON.

_jshn_prog=
_jshn_args=
_jshn_n=0
_jshn_first=1
# One letter per open container, innermost last: o an object, a an array.
_jshn_open=

json_init() {
	_jshn_prog='{'
	_jshn_args=
	_jshn_n=0
	_jshn_first=1
	_jshn_open=o
}

# Keeps a text as the next jq variable; its reference in _jshn_ref.
_jshn_text() {
	_jshn_n=$((_jshn_n + 1))
	eval "_jshn_s$_jshn_n=\$1"
	_jshn_args="$_jshn_args --arg s$_jshn_n \"\$_jshn_s$_jshn_n\""
	_jshn_ref="\$s$_jshn_n"
}

# Adds a member named $1 (ignored in an array) whose jq expression is $2.
_jshn_put() {
	_jshn_value=$2
	[ "$_jshn_first" = 1 ] || _jshn_prog="$_jshn_prog,"
	_jshn_first=0
	case "$_jshn_open" in
	*a) _jshn_prog="$_jshn_prog$_jshn_value" ;;
	*)
		_jshn_text "$1"
		_jshn_prog="$_jshn_prog($_jshn_ref):$_jshn_value"
		;;
	esac
}

json_add_string() {
	_jshn_text "$2"
	_jshn_put "$1" "$_jshn_ref"
}

json_add_int() {
	case "$2" in
	'' | *[!0-9-]*) _jshn_put "$1" 0 ;;
	*) _jshn_put "$1" "$2" ;;
	esac
}

json_add_boolean() {
	if [ "$2" = 1 ]; then _jshn_put "$1" true; else _jshn_put "$1" false; fi
}

json_add_object() {
	_jshn_put "$1" '{'
	_jshn_first=1
	_jshn_open="${_jshn_open}o"
}

json_add_array() {
	_jshn_put "$1" '['
	_jshn_first=1
	_jshn_open="${_jshn_open}a"
}

json_close_object() {
	_jshn_prog="$_jshn_prog}"
	_jshn_first=0
	_jshn_open=${_jshn_open%o}
}

json_close_array() {
	_jshn_prog="$_jshn_prog]"
	_jshn_first=0
	_jshn_open=${_jshn_open%a}
}

json_dump() {
	_jshn_prog="$_jshn_prog}"
	eval "jq -n -c $_jshn_args \"\$_jshn_prog\""
	_jshn_prog=${_jshn_prog%\}}
}
