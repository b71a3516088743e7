#!/bin/sh
# The Wine prefix of one Windows test run, under the build directory:
#   wine_prefix.sh create PREFIX   a fresh prefix (the first start of Wine takes ~10 s)
#   wine_prefix.sh stop PREFIX     ends the prefix's Wine server
set -eu
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
case $action in
  create)
    wineserver -k 2>/dev/null || true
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
    ;;
  *)
    echo "usage: wine_prefix.sh create|stop PREFIX" >&2
    exit 2
    ;;
esac
