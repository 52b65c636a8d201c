# The fake uci's engine (see uci): loads one configuration file in uci's format, carries out one
# command given in the environment, prints its answer, and writes the changed configuration to
# UCI_OUT: staged (anonymous sections keep their cfgNNNNNN names) or, for a commit, as uci
# writes its files. Exit 0 done, 1 entry not found, 2 invalid argument.

function tokens(line,    n, c, tok, intok, i) {
  n = 0; tok = ""; intok = 0
  for (i = 1; i <= length(line); i++) {
    c = substr(line, i, 1)
    if (c == " " || c == "\t") { if (intok) { T[++n] = tok; tok = ""; intok = 0 }; continue }
    if (c == "#" && !intok) break
    intok = 1
    if (c == SQ) {
      i++
      while (i <= length(line) && substr(line, i, 1) != SQ) { tok = tok substr(line, i, 1); i++ }
    } else if (c == "\"") {
      i++
      while (i <= length(line) && substr(line, i, 1) != "\"") {
        if (substr(line, i, 1) == "\\") i++
        tok = tok substr(line, i, 1); i++
      }
    } else if (c == "\\") {
      i++; tok = tok substr(line, i, 1)
    } else {
      tok = tok c
    }
  }
  if (intok) T[++n] = tok
  return n
}

# Decimal digits as a number (busybox awk reads a leading 0 as octal).
function dec(text,    v, i) {
  v = 0
  for (i = 1; i <= length(text); i++) v = v * 10 + index("0123456789", substr(text, i, 1)) - 1
  return v
}

function is_anon_name(name) {
  return name ~ /^cfg[0-9][0-9][0-9][0-9][0-9][0-9]$/
}

function new_section(t, name, anon) {
  S++
  type[S] = t; anon_[S] = anon; gone[S] = 0; nopt[S] = 0
  if (anon) {
    if (name == "") name = sprintf("cfg%06d", ++serial)
    else if (dec(substr(name, 4)) > serial) serial = dec(substr(name, 4))
  }
  sname[S] = name
  return S
}

function set_value(s, key, value, kind) {
  if (!((s, key) in kind_)) { optkey[s, ++nopt[s]] = key }
  if (kind == "list" && kind_[s, key] == "list") {
    litem[s, key, ++lcount[s, key]] = value
  } else {
    kind_[s, key] = kind; lcount[s, key] = 1; litem[s, key, 1] = value
  }
}

function drop_option(s, key,    k, m) {
  if (!((s, key) in kind_)) return 0
  delete kind_[s, key]
  m = 0
  for (k = 1; k <= nopt[s]; k++) if (optkey[s, k] != key) optkey[s, ++m] = optkey[s, k]
  nopt[s] = m
  return 1
}

function quoted(v) {
  gsub(SQ, SQ "\\" SQ SQ, v)
  return SQ v SQ
}

function shown(s, key,    out, i) {
  out = ""
  for (i = 1; i <= lcount[s, key]; i++) out = out (i > 1 ? " " : "") quoted(litem[s, key, i])
  return out
}

function joined(s, key,    out, i) {
  out = ""
  for (i = 1; i <= lcount[s, key]; i++) out = out (i > 1 ? " " : "") litem[s, key, i]
  return out
}

# The section a reference names: a name, or @type[N] (N from 0, or negative from the end).
function find_section(ref,    t, want, s, count, idx) {
  if (substr(ref, 1, 1) == "@") {
    if (!match(ref, /\[-?[0-9]+\]$/)) return 0
    t = substr(ref, 2, RSTART - 2)
    want = substr(ref, RSTART + 1, RLENGTH - 2)
    want = substr(want, 1, 1) == "-" ? -dec(substr(want, 2)) : dec(want)
    count = 0
    for (s = 1; s <= S; s++) if (!gone[s] && type[s] == t) idx[count++] = s
    if (want < 0) want += count
    if (want < 0 || want >= count) return 0
    return idx[want]
  }
  for (s = 1; s <= S; s++) if (!gone[s] && sname[s] == ref) return s
  return 0
}

function display_name(s,    k, n) {
  if (!anon_[s]) return sname[s]
  n = 0
  for (k = 1; k < s; k++) if (!gone[k] && type[k] == type[s]) n++
  return "@" type[s] "[" n "]"
}

function show_section(s, only,    k, key) {
  if (only == "") print CONFIG "." display_name(s) "=" type[s]
  for (k = 1; k <= nopt[s]; k++) {
    key = optkey[s, k]
    if (only != "" && key != only) continue
    print CONFIG "." display_name(s) "." key "=" shown(s, key)
  }
}

function write_config(file, staged,    s, k, key, i, head) {
  for (s = 1; s <= S; s++) {
    if (gone[s]) continue
    head = "config " type[s]
    if (!anon_[s] || staged) head = head " " quoted(sname[s])
    printf "\n%s\n", head > file
    for (k = 1; k <= nopt[s]; k++) {
      key = optkey[s, k]
      for (i = 1; i <= lcount[s, key]; i++) printf "\t%s %s %s\n", kind_[s, key], key, quoted(litem[s, key, i]) > file
    }
  }
}

BEGIN { SQ = "'"; S = 0; serial = 0; cur = 0 }

{
  n = tokens($0)
  if (n == 0) next
  if (T[1] == "package") next
  if (T[1] == "config") {
    cur = new_section(T[2], n >= 3 ? T[3] : "", n < 3 || is_anon_name(T[3]))
  } else if ((T[1] == "option" || T[1] == "list") && cur > 0) {
    set_value(cur, T[2], n >= 3 ? T[3] : "", T[1])
  }
}

END {
  mode = ENVIRON["UCI_MODE"]; arg = ENVIRON["UCI_ARG"]; CONFIG = ENVIRON["UCI_CONFIG"]; out = ENVIRON["UCI_OUT"]
  if (mode == "commit") { printf "" > out; write_config(out, 0); close(out); exit 0 }

  value = ""; has_value = 0
  if (index(arg, "=") > 0) { value = substr(arg, index(arg, "=") + 1); arg = substr(arg, 1, index(arg, "=") - 1); has_value = 1 }
  rest = substr(arg, length(CONFIG) + 2)
  sec = rest; opt = ""
  if (index(rest, ".") > 0) { sec = substr(rest, 1, index(rest, ".") - 1); opt = substr(rest, index(rest, ".") + 1) }

  if (mode == "show") {
    if (sec == "") { for (s = 1; s <= S; s++) if (!gone[s]) show_section(s, ""); exit 0 }
    s = find_section(sec)
    if (!s || (opt != "" && !((s, opt) in kind_))) exit 1
    show_section(s, opt)
    exit 0
  }
  if (mode == "get") {
    s = find_section(sec)
    if (!s) exit 1
    if (opt == "") { print type[s]; exit 0 }
    if (!((s, opt) in kind_)) exit 1
    print joined(s, opt)
    exit 0
  }
  if (mode == "add") {
    s = new_section(sec, "", 1)
    print sname[s]
  } else if (mode == "set") {
    if (!has_value || sec == "") exit 2
    s = find_section(sec)
    if (opt == "") {
      if (s) type[s] = value
      else new_section(value, sec, 0)
    } else {
      if (!s) exit 2
      # An option set again keeps its place.
      if ((s, opt) in kind_) { kind_[s, opt] = "option"; lcount[s, opt] = 1; litem[s, opt, 1] = value }
      else set_value(s, opt, value, "option")
    }
  } else if (mode == "delete") {
    s = find_section(sec)
    if (!s) exit 1
    if (opt == "") gone[s] = 1
    else if (!drop_option(s, opt)) exit 1
  }
  printf "" > out
  write_config(out, 1)
  close(out)
  exit 0
}
