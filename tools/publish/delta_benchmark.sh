#!/usr/bin/env bash
# Delta updates, measured: what a player on version 1 must fetch to reach
# version 2 of one 256 MiB incompressible file, by our chunk data beside
# casync (the anchor, default chunk sizes 16/64/256 KiB), both in this run.
#
#   tools/publish/delta_benchmark.sh BUILD_DIR [SIZE_MIB]
#
# Version 2 is version 1 with 4 KiB inserted near the start, a 1 % contiguous
# change in the middle and ten scattered 4 KiB overwrites. Ours: the bytes of
# the new index and of every stored chunk it names that version 1's index
# lacks, read from the tree `orvendal-publish release` wrote (what the
# launcher fetches for the file; `bench_update delta` measures the launcher
# itself, every request of its run and its time). casync: the bytes an
# HTTP server on loopback sent to `casync extract --seed=v1` for the same
# file, with both versions in one store. Needs casync (Debian package casync).
set -euo pipefail
build=${1:?usage: delta_benchmark.sh BUILD_DIR [SIZE_MIB]}
size_mib=${2:-256}
publisher=$build/tools/publish/orvendal-publish
keys=$build/demo-keys
command -v casync >/dev/null || { echo "casync is not installed (apt-get install casync)" >&2; exit 1; }

work=$(mktemp -d)
server=
stop_server() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=
  fi
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/v1" "$work/v2" "$work/casync"

python3 - "$work" "$size_mib" <<'PY'
import random, sys
work, size = sys.argv[1], int(sys.argv[2]) << 20
rng = random.Random(20)
v1 = b"".join(rng.randbytes(1 << 20) for _ in range(size >> 20))
v2 = bytearray(v1)
for k in range(10):                       # ten scattered 4 KiB overwrites
    at = (k + 1) * size // 12 + 777 * k
    v2[at:at + 4096] = rng.randbytes(4096)
middle = size // 2                        # 1 % contiguous change in the middle
v2[middle:middle + size // 100] = rng.randbytes(size // 100)
v2[100 * 1024:100 * 1024] = rng.randbytes(4096)  # 4 KiB inserted near the start
open(f"{work}/v1/game.pak", "wb").write(v1)
open(f"{work}/v2/game.pak", "wb").write(v2)
PY

# Ours: both versions released into one tree (one shared store).
for v in 1 2; do
  "$publisher" release --game "$work/v$v" --version "$v" --out "$work/tree" --key "$keys/first.key" 2>&1 |
    grep -E '^(chunk store|a player)' | sed "s/^/  release $v: /"
done
read -r ours fresh gzip < <(python3 - "$work/tree/patch" <<'PY'
import struct, sys
patch = sys.argv[1]
def listed(version):
    path, size, sha, index, index_size = open(f"{patch}/{version}/chunks.txt").read().split("\n")[0].split("\t")
    return index, int(index_size)
def chunks(index):
    data = open(f"{patch}/chunks/index/{index}.index", "rb").read()
    assert data[:8] == b"ORVCIDX1"
    count = struct.unpack_from("<I", data, 20)[0]
    return [(data[32 + 40 * i:64 + 40 * i], struct.unpack_from("<II", data, 64 + 40 * i)) for i in range(count)]
old_index, _ = listed(1)
new_index, new_size = listed(2)
have = {digest for digest, _ in chunks(old_index)}
fetch, fresh = new_size, new_size
for digest, (size, stored) in chunks(new_index):
    fresh += stored
    if digest not in have:
        have.add(digest)
        fetch += stored
gzip = int(open(f"{patch}/2/checksums.txt").read().split("\t")[2])
print(fetch, fresh, gzip)
PY
)

# casync: the same two files into one store, then an extract of version 2
# seeded with version 1, from a loopback HTTP server that counts what it sends.
casync make --store="$work/casync/store" "$work/casync/v1.caibx" "$work/v1/game.pak" >/dev/null
casync make --store="$work/casync/store" "$work/casync/v2.caibx" "$work/v2/game.pak" >/dev/null
port_file=$work/port
python3 - "$work/casync" "$port_file" "$work/sent" <<'PY' &
import http.server, os, sys
root, port_file, sent_file = sys.argv[1:4]
sent = 0
class Counting(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k): super().__init__(*a, directory=root, **k)
    def log_message(self, *a): pass
    def copyfile(self, source, destination):
        global sent
        data = source.read()
        destination.write(data)
        sent += len(data)
        with open(sent_file, "w") as f: f.write(str(sent))
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Counting)
with open(port_file, "w") as f: f.write(str(server.server_address[1]))
server.serve_forever()
PY
server=$!
for _ in $(seq 50); do [[ -s $port_file ]] && break; sleep 0.1; done
url=http://127.0.0.1:$(cat "$port_file")
start=$(date +%s.%N)
casync extract --seed="$work/v1/game.pak" --store="$url/store" "$url/v2.caibx" "$work/casync/out.pak" >/dev/null || { echo "casync extract failed" >&2; exit 1; }
end=$(date +%s.%N)
cmp -s "$work/casync/out.pak" "$work/v2/game.pak" || { echo "casync extracted another file" >&2; exit 1; }
anchor=$(cat "$work/sent")
stop_server

python3 - "$size_mib" "$ours" "$anchor" "$fresh" "$gzip" "$start" "$end" <<'PY'
import sys
size_mib, ours, anchor, fresh, gzip = map(int, sys.argv[1:6])
seconds = float(sys.argv[7]) - float(sys.argv[6])
file_bytes = size_mib << 20
print(f"update v1 -> v2 of a {size_mib} MiB file:")
print(f"  ours   {ours:>12,} bytes  ({100 * ours / file_bytes:.2f} % of the file; goal <= 3 %: {'met' if ours <= 0.03 * file_bytes else 'NOT met'})")
print(f"  casync {anchor:>12,} bytes  (extract --seed, {seconds:.1f} s)")
print(f"  ours / casync = {ours / anchor:.2f} (goal <= 1.2: {'met' if ours <= 1.2 * anchor else 'NOT met'})")
print(f"fresh install: every chunk and the index {fresh:,} bytes, the gzip copy {gzip:,} bytes: "
      f"{fresh / gzip:.3f} x (goal <= 1.05: {'met' if fresh <= 1.05 * gzip else 'NOT met'})")
PY
