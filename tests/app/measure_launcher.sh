#!/usr/bin/env bash
# Measures the launcher with the demo deployment on this machine (not a test):
# time from process start to the first frame, resident memory after the first
# frame and at the end of a run, CPU used while idle for 10 s after the run,
# and the update time against fetching the same gzip copies with curl.
#
#   tests/app/measure_launcher.sh [--windows WINDOWS_BUILD] BUILD_DIR [FILES FILE_KIB]
#
# BUILD_DIR is a Linux build with the demo deployment (port 8443), such as
# build/demo: its publisher, demo keys and launcher. With --windows the
# launcher measured is WINDOWS_BUILD's orvendal.exe under Wine (a build with
# the same keys and port, such as build/demo-windows after
# `scripts/demo --windows`), in a fresh Wine prefix; the idle CPU then also
# counts Wine's server, which serves the launcher's messages and timers.
# Figures under Wine are for orientation only: Wine is not Windows.
#
# Needs port 8443 free; starts its own nginx (unthrottled) and Xvfb.
set -euo pipefail
windows_build=
if [[ ${1:-} == --windows ]]; then
  windows_build=$(cd "${2:?Windows build directory}" && pwd)
  shift 2
fi
build=$(cd "${1:?build directory}" && pwd)
files=${2:-100}
kib=${3:-1024}
work=$(mktemp -d /tmp/orvendal-measure-XXXXXX)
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

keys=$build/demo-keys
publish=$build/tools/publish/orvendal-publish

# Game: FILES random files of FILE_KIB KiB in a few directories, and the client.
mkdir -p "$work/game/system"
if [[ -n $windows_build ]]; then
  cp "$windows_build/tools/demo-client/velquin-demo.exe" "$work/game/system/Velquin.exe"
else
  printf '#!/bin/sh\nexit 0\n' >"$work/game/system/Velquin.exe"
  chmod 755 "$work/game/system/Velquin.exe"
fi
for i in $(seq "$files"); do
  d=$work/game/data/pack$((i % 5))
  mkdir -p "$d"
  head -c $((kib * 1024)) /dev/urandom >"$d/file$i.bin"
done
publish_release "$publish" "$keys" $'15.12\nMeasurement\nno links\nhttps://example.com/\n'

# Server.
serve_release "$keys" 8443
start_display
sleep 0.5

ms_of() { # log line -> epoch milliseconds
  echo $(($(date -d "$(cut -c1-23 <<<"$1")" +%s%N) / 1000000))
}
field() { grep -m1 -F "$2" "$1"; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

mkdir -p "$work/program"
if [[ -n $windows_build ]]; then
  start_wine_prefix "$work/wine-prefix"
  cp "$windows_build/src/app/orvendal.exe" "$work/program/Orvendal.exe"
else
  cp "$build/src/app/orvendal" "$work/program/Orvendal.exe"
fi
log=$work/launcher.log
start=$(($(date +%s%N) / 1000000))
if [[ -n $windows_build ]]; then
  wine "$work/program/Orvendal.exe" 2>"$log" &
else
  "$work/program/Orvendal.exe" 2>"$log" &
fi
pid=$!
pids+=("$pid")
until grep -q "Window shown" "$log"; do sleep 0.005; done
rss_first=$(rss_kib "$pid")
until grep -Eq "successfully updated|was not updated|Could not connect" "$log"; do sleep 0.05; done
sleep 0.2
rss_end=$(rss_kib "$pid")
server=
[[ -n $windows_build ]] && server=$(wine_server_pid)
cpu0=$(cpu_ticks "$pid")
[[ -n $server ]] && server0=$(cpu_ticks "$server")
sleep 10
cpu1=$(cpu_ticks "$pid")
[[ -n $server ]] && server1=$(cpu_ticks "$server")
hz=$(getconf CLK_TCK)

first=$(($(ms_of "$(field "$log" "Window shown")") - start))
update=$(($(ms_of "$(grep -E "successfully updated|was not updated" "$log" | tail -n 1)") - $(ms_of "$(field "$log" "Downloading latest patch info...")")))

# The same gzip copies (plain ASCII names here), one curl process each, and
# all in one curl process (one connection reused).
list=$work/tree/patch/1/checksums.txt
urls=()
while IFS= read -r path; do
  urls+=("https://patch1.localhost:8443/patch/1/files/$path.gz")
done < <(cut -f1 "$list")
curl_start=$(date +%s%N)
for url in "${urls[@]}"; do
  curl -s --cacert "$keys/ca.pem" -o "$work/curl.gz" "$url"
done
curl_ms=$((($(date +%s%N) - curl_start) / 1000000))
curl_start=$(date +%s%N)
args=()
for url in "${urls[@]}"; do args+=(-o "$work/curl.gz" "$url"); done
curl -s --cacert "$keys/ca.pem" "${args[@]}"
curl_one_ms=$((($(date +%s%N) - curl_start) / 1000000))
bytes=$(du -cb "$work"/tree/patch/1/files | tail -n 1 | cut -f1)

echo "files: $(wc -l <"$list"), gzip bytes: $bytes"
echo "process start to first frame: ${first} ms"
echo "resident memory after the first frame: $((rss_first / 1024)) MiB (${rss_first} KiB)"
echo "resident memory at the end of the run: $((rss_end / 1024)) MiB (${rss_end} KiB)"
echo "CPU while idle for 10 s after the run: $(((cpu1 - cpu0) * 1000 / hz)) ms"
[[ -n $server ]] && echo "  and Wine's server meanwhile: $(((server1 - server0) * 1000 / hz)) ms"
echo "update (file list to result, incl. check, verify, unpack): ${update} ms"
echo "curl, one process per gzip copy (download only): ${curl_ms} ms"
echo "curl, one process for all copies (download only): ${curl_one_ms} ms"
awk -v a="$update" -v b="$curl_ms" -v c="$curl_one_ms" \
  'BEGIN { printf "ratio launcher / curl per copy: %.2f; launcher / one curl: %.2f\n", a / b, a / c }'
