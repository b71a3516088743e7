#!/bin/sh
# The Wine prefix of one Windows test run, under the build directory:
#   wine_prefix.sh create PREFIX   a fresh prefix (the first start of Wine takes ~10 s)
#   wine_prefix.sh stop PREFIX     ends the prefix's Wine server
#
# The prefix's desktop lives on an X display of its own (Xvfb, 1920 x 1080,
# named in PREFIX.display): Wine takes the screen's size from the desktop,
# so windows of the tests, shown on that display, see a real screen.
set -eu
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
stop_display() {
  if [ -f "$WINEPREFIX.xvfb-pid" ]; then
    kill "$(cat "$WINEPREFIX.xvfb-pid")" 2>/dev/null || true
    rm -f "$WINEPREFIX.xvfb-pid"
  fi
  rm -f "$WINEPREFIX.display"
}
case $action in
  create)
    wineserver -k 2>/dev/null || true
    stop_display
    # Xvfb picks a free display number and writes it once it listens.
    setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$WINEPREFIX.display" </dev/null >/dev/null 2>&1 &
    echo $! >"$WINEPREFIX.xvfb-pid"
    for _ in $(seq 200); do
      [ -s "$WINEPREFIX.display" ] && break
      sleep 0.05
    done
    [ -s "$WINEPREFIX.display" ]
    export DISPLAY=":$(head -n 1 "$WINEPREFIX.display")"
    echo "$DISPLAY" >"$WINEPREFIX.display"
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    wineserver -w
    # Drive Z: must reach the Linux root, which the tests' paths rely on.
    test "$(readlink "$WINEPREFIX/dosdevices/z:")" = "/"
    # One server for the whole run, with Wine's own services (which live as
    # long as it does) started here, apart from any test's output pipes: a
    # service started by a test's first wine would hold its pipe open.
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    stop_display
    ;;
  *)
    echo "usage: wine_prefix.sh create|stop PREFIX" >&2
    exit 2
    ;;
esac
