# Sourced by the launcher's measuring scripts: a release served by nginx, an
# Xvfb display and a Wine prefix. Expects $work (a private scratch directory)
# and the array pids (processes the caller's cleanup ends). The release tree
# and nginx's files lie in $site (default $work), so that a second release,
# signed and served for another build, can stand beside the first.

# shellcheck source=scripts/update-server.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/update-server.sh"

# publish_release PUBLISH KEYS NEWS_TEXT: $work/game as version 1, with the
# news, into $site/tree, signed with the demo keys in KEYS (which the
# launcher of the build they belong to trusts, whichever build PUBLISH is of).
publish_release() {
  local publish=$1 keys=$2 at=${site:-$work}
  local trust=(--trust "$keys/first.pem" --trust "$keys/second.pem")
  "$publish" release --game "$work/game" --version 1 --out "$at/tree" --key "$keys/first.key" "${trust[@]}" >/dev/null 2>&1
  "$publish" version --out "$at/tree" --game-version 1 --key "$keys/first.key" "${trust[@]}" >/dev/null 2>&1
  printf '%s' "$3" >"$at/news.txt"
  "$publish" news --in "$at/news.txt" --out "$at/tree" --key "$keys/first.key" "${trust[@]}" >/dev/null 2>&1
}

# serve_release KEYS PORT [OPTION...]: nginx serving $site/tree as
# https://patch1.localhost:PORT with a certificate from the demo CA in KEYS,
# its files in $site/nginx; the options are start_update_server's
# (scripts/update-server.sh). Returns once nginx accepts connections.
serve_release() {
  local keys=$1 port=$2 at=${site:-$work}
  shift 2
  start_update_server "$at/nginx" "$at/tree" "$keys" patch1.localhost "$port" "$@"
}

# start_display: an Xvfb display of 1920 x 1080 as DISPLAY, and $work as the
# runtime directory (the launcher's instance lock lives there).
start_display() {
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
  export DISPLAY=:$(head -n 1 "$work/display")
  export XDG_RUNTIME_DIR=$work
}

# start_wine_prefix PREFIX: a fresh Wine prefix as WINEPREFIX, its server and
# desktop up as on a running Windows session (on $DISPLAY).
start_wine_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all
  wineboot --init >/dev/null 2>&1
  wineserver -w
  wine cmd /c exit >/dev/null 2>&1 || true
}

# wine_server_pid: the process id of WINEPREFIX's server (the one working in
# the prefix's server directory, named after the prefix's device and inode);
# empty when none runs.
wine_server_pid() {
  local dir p
  dir=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
  for p in $(pgrep -x wineserver64 || true) $(pgrep -x wineserver || true); do
    [[ $(readlink "/proc/$p/cwd" 2>/dev/null) == */"$dir" ]] && echo "$p" && return
  done
  return 0
}
