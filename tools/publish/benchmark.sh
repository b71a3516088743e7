#!/usr/bin/env bash
# Publish throughput: builds a game directory of mixed files (text-like,
# random, zeros; sizes from 4 KiB to 24 MiB, ~200 MiB in all), then times
# `release` and `verify` at the given compression levels.
#
#   tools/publish/benchmark.sh BUILD_DIR [SIZE_MIB] [LEVEL ...]
set -euo pipefail
build=${1:?usage: benchmark.sh BUILD_DIR [SIZE_MIB] [LEVEL ...]}
size_mib=${2:-200}
shift $(( $# >= 2 ? 2 : 1 ))
levels=("${@:-6}")
publisher=$build/tools/publish/orvendal-publish
keys=$build/demo-keys

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
game=$work/game
mkdir -p "$game"

# One third each of compressible text, random bytes and zeros, in files of
# many sizes, so that both deflate's slow and fast paths are measured.
python3 - "$game" "$size_mib" <<'PY'
import os, random, sys
root, total = sys.argv[1], int(sys.argv[2]) << 20
rng = random.Random(1)
words = [b"orvendal", b"castle", b"pine", b"ridge", b"level", b"map", b"texture", b"sound", b"\n"]
sizes = [4 << 10, 64 << 10, 512 << 10, 3 << 20, 24 << 20]
written, n = 0, 0
while written < total:
    size = min(rng.choice(sizes), total - written)
    kind = n % 3
    if kind == 0:
        data = b" ".join(rng.choice(words) for _ in range(size // 5))[:size]
    elif kind == 1:
        data = rng.randbytes(size)
    else:
        data = bytes(size)
    directory = os.path.join(root, f"dir{n % 7}", f"sub{n % 3}")
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, f"file {n}.dat"), "wb") as f:
        f.write(data)
    written += size
    n += 1
print(f"{n} files, {written / 1e6:.1f} MB", file=sys.stderr)
PY

for level in "${levels[@]}"; do
  rm -rf "$work/tree"
  start=$(date +%s.%N)
  "$publisher" release --game "$game" --version 1 --out "$work/tree" --key "$keys/first.key" --level "$level" 2>&1 | tail -1
  end=$(date +%s.%N)
  "$publisher" version --out "$work/tree" --game-version 1 --key "$keys/first.key" 2>/dev/null
  vstart=$(date +%s.%N)
  "$publisher" verify --tree "$work/tree" --key "$keys/first.pem" 2>&1 | tail -1
  vend=$(date +%s.%N)
  python3 -c "import sys; s=$size_mib*1048576/1e6; print(f'level $level: release {s/($end-$start):.1f} MB/s, verify {s/($vend-$vstart):.1f} MB/s (input MB per wall-clock second)')"
done
