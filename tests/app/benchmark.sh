#!/usr/bin/env bash
# Start-up and idle cost of the launcher under Xvfb, against a bare SDL2
# program that opens a window of the same size and paints it once
# (bench_bare_window), both measured in this run:
#   first frame     process start to the first frame handed to the display (the launcher logs
#                   "Window shown" right after it); goal: at most 1.2 x the bare program
#   idle CPU        CPU time used in 10 s of idling after a finished run; goal: at most 0.5 %
#   resident memory after the run; goal: at most 80 MiB
# With --windows WINDOWS_BUILD also the Windows launcher's idle CPU under Wine
# (in a fresh prefix on the same display), the same 10 s after its run, its
# own and that of Wine's server, which serves its messages and timers; goal:
# at most 0.5 % for both together.
# Not a test: numbers depend on the machine. Serves a small release on each
# build's own deployment port (the test build's, from its CMake cache),
# signed with that build's demo keys.
#
# usage: tests/app/benchmark.sh [--windows WINDOWS_BUILD] BUILD_DIR [ROUNDS]
set -euo pipefail
usage="usage: benchmark.sh [--windows WINDOWS_BUILD] BUILD_DIR [ROUNDS]"
windows_build=
if [[ ${1:-} == --windows ]]; then
  windows_build=$(cd "${2:?$usage}" && pwd)
  shift 2
  [[ -f $windows_build/src/app/orvendal.exe ]] || { echo "missing $windows_build/src/app/orvendal.exe" >&2; exit 1; }
fi
build=$(cd "${1:?$usage}" && pwd)
rounds=${2:-7}
launcher=$build/src/app/orvendal
bare=$build/tests/app/bench_bare_window
publish=$build/tools/publish/orvendal-publish
keys=$build/demo-keys
for tool in "$launcher" "$bare" "$publish"; do
  [[ -x $tool ]] || { echo "missing $tool: build orvendal, bench_bare_window and orvendal-publish first" >&2; exit 1; }
done
port_of() { # BUILD_DIR -> the port of its deployment
  local suffix
  suffix=$(sed -n 's/^ORVENDAL_UPDATE_DOMAIN_SUFFIX:[A-Z]*=//p' "$1/CMakeCache.txt")
  [[ ${suffix##*:} =~ ^[0-9]+$ ]] || { echo "no port in ORVENDAL_UPDATE_DOMAIN_SUFFIX of $1 ($suffix)" >&2; exit 1; }
  echo "${suffix##*:}"
}
port=$(port_of "$build")

work=$(mktemp -d "${TMPDIR:-/tmp}/orvendal-startup-XXXXXX")
chmod 700 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [[ -n ${WINEPREFIX:-} ]] && wineserver -k 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/app/launcher_bench_env.sh
source "$(dirname "$0")/launcher_bench_env.sh"

# A small game with news, and nginx serving it at patch1.localhost:PORT.
mkdir -p "$work/game/system" "$work/game/data"
printf '#!/bin/sh\nexit 0\n' >"$work/game/system/Velquin.exe"
for i in $(seq 20); do head -c 65536 /dev/urandom >"$work/game/data/file$i.bin"; done
publish_release "$publish" "$keys" $'15.12\nStart-up\nmeasurement\nhttps://example.invalid/\n'
serve_release "$keys" "$port" --http2 --no-access-log
start_display

now_ms() { echo $(($(date +%s%N) / 1000000)); }
log_ms() { # the time stamp of a launcher log line, in epoch milliseconds
  echo $(($(date -d "$(cut -c1-23 <<<"$1")" +%s%N) / 1000000))
}
wait_for() { # FILE TEXT
  for _ in $(seq 4000); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.005; done
  echo "timed out waiting for '$2' in $1" >&2; exit 1
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ours=()
anchor=()
rss_kib=0
idle_ms=0
size=
for round in $(seq "$rounds"); do
  program=$work/program$round
  mkdir -p "$program"
  cp "$launcher" "$program/Orvendal.exe"
  log=$work/launcher$round.log
  start=$(now_ms)
  "$program/Orvendal.exe" 2>"$log" &
  pid=$!
  wait_for "$log" "Window shown"
  ours+=($(($(log_ms "$(grep -m1 -F "Window shown" "$log")") - start)))
  if [[ $round == 1 ]]; then
    # The window's size for the bare program, then a whole run and 10 s of idling.
    # (The caption names what the launcher does after the program's name.)
    size=$(xwininfo -id "$(xdotool search --sync --name '^Orvendal( - |$)' | head -n 1)" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
    wait_for "$log" "successfully updated"
    sleep 0.5
    rss_kib=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
    ticks0=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    sleep 10
    ticks1=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    idle_ms=$(((ticks1 - ticks0) * 1000 / $(getconf CLK_TCK)))
  fi
  kill "$pid"; wait "$pid" 2>/dev/null || true

  out=$work/bare$round.out
  start=$(now_ms)
  # shellcheck disable=SC2086
  "$bare" $size >"$out" 2>/dev/null &
  pid=$!
  wait_for "$out" "first frame"
  anchor+=($(($(awk '{ print $3 }' "$out") - start)))
  kill "$pid"; wait "$pid" 2>/dev/null || true
done

ours_ms=$(printf '%s\n' "${ours[@]}" | median)
anchor_ms=$(printf '%s\n' "${anchor[@]}" | median)
echo "first frame (window ${size/ /x}, median of $rounds)"
echo "  ours   ${ours_ms} ms   (rounds: ${ours[*]})"
echo "  bare   ${anchor_ms} ms   (rounds: ${anchor[*]})"
awk -v a="$ours_ms" -v b="$anchor_ms" \
  'BEGIN { r = a / b; printf "  ratio  %.2f   goal <= 1.2: %s\n", r, r <= 1.2 ? "met" : "NOT met" }'
awk -v ms="$idle_ms" \
  'BEGIN { p = ms / 100; printf "idle CPU after a run: %d ms in 10 s = %.2f %%   goal <= 0.5 %%: %s\n", ms, p, p <= 0.5 ? "met" : "NOT met" }'
awk -v kib="$rss_kib" \
  'BEGIN { m = kib / 1024; printf "resident memory after a run: %.1f MiB   goal <= 80 MiB: %s\n", m, m <= 80 ? "met" : "NOT met" }'

[[ -n $windows_build ]] || exit 0

# The Windows launcher under Wine: the same game signed with that build's
# demo keys and served at its port, a fresh prefix, one run, 10 s of idling.
site=$work/windows
mkdir -p "$site/program"
publish_release "$publish" "$windows_build/demo-keys" $'15.12\nStart-up\nmeasurement\nhttps://example.invalid/\n'
serve_release "$windows_build/demo-keys" "$(port_of "$windows_build")" --http2 --no-access-log
start_wine_prefix "$work/wine-prefix"
cp "$windows_build/src/app/orvendal.exe" "$site/program/Orvendal.exe"
log=$site/launcher.log
wine "$site/program/Orvendal.exe" 2>"$log" &
pid=$!
pids+=("$pid")
wait_for "$log" "Window shown"
for _ in $(seq 1200); do grep -q "successfully updated" "$log" 2>/dev/null && break; sleep 0.05; done
wait_for "$log" "successfully updated"
sleep 0.5
server=$(wine_server_pid)
[[ -n $server ]] || { echo "no Wine server for $WINEPREFIX" >&2; exit 1; }
ticks0=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
server0=$(awk '{ print $14 + $15 }' "/proc/$server/stat")
sleep 10
ticks1=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
server1=$(awk '{ print $14 + $15 }' "/proc/$server/stat")
hz=$(getconf CLK_TCK)
awk -v l="$(((ticks1 - ticks0) * 1000 / hz))" -v s="$(((server1 - server0) * 1000 / hz))" \
  'BEGIN { p = (l + s) / 100; printf "idle CPU under Wine after a run: launcher %d ms + Wine'"'"'s server %d ms in 10 s = %.2f %%   goal <= 0.5 %%: %s\n", l, s, p, p <= 0.5 ? "met" : "NOT met" }'
