#!/usr/bin/env bash
# The publisher beside `casync make` (the anchor) on the same input in the
# same run: one file of SIZE_MIB (default 1024: three quarters incompressible
# bytes, then a quarter of text), published by `release` (gzip copies and
# chunk data), by `release --chunks-only`, and stored by
# `casync make --store=DIR X.caibx FILE` with its default chunk sizes and
# compression. Rounds alternate which side goes first; each side starts after
# a `sync`, from the page cache. Prints the median time of each side, the
# cores it kept busy (CPU time over wall time), what each stores, verify's
# time, the machine's load, and the goals: release time <= 1.0 x casync's,
# storage of the --chunks-only version <= 1.1 x casync's store. Needs casync
# (Debian package casync).
#
#   tools/publish/benchmark.sh BUILD_DIR [ROUNDS] [SIZE_MIB]
set -euo pipefail
build=${1:?usage: benchmark.sh BUILD_DIR [ROUNDS] [SIZE_MIB]}
rounds=${2:-3}
size_mib=${3:-1024}
publisher=$build/tools/publish/orvendal-publish
keys=$build/demo-keys
command -v casync >/dev/null || { echo "casync is not installed (apt-get install casync)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game"

# Text of made-up words of the letters' usual frequencies, drawn with Zipf's
# law: deflate keeps about a third of it, zstd a little less.
python3 - "$work/game/game.pak" "$size_mib" <<'PY'
import random, sys
path, total = sys.argv[1], int(sys.argv[2]) << 20
text_size = total // 4
rng = random.Random(7)
letters = "etaoinshrdlucmfwypvbgkjqxz"
weights = [12.7, 9.1, 8.2, 7.5, 7.0, 6.7, 6.3, 6.1, 6.0, 4.3, 4.0, 2.8, 2.8, 2.4, 2.4, 2.0, 2.0, 1.9, 1.5, 1.0,
           0.8, 0.2, 0.2, 0.2, 0.1, 0.1]
vocabulary = sorted({"".join(rng.choices(letters, weights, k=rng.randint(2, 11))) for _ in range(20000)})
rank = [1.0 / (i + 1) for i in range(len(vocabulary))]
with open(path, "wb") as f:
    left = total - text_size
    while left > 0:
        piece = rng.randbytes(min(left, 1 << 20))
        f.write(piece)
        left -= len(piece)
    left = text_size
    while left > 0:
        lines, line = [], []
        for word in rng.choices(vocabulary, rank, k=180000):
            line.append(word)
            if rng.random() < 0.09:
                lines.append(" ".join(line).capitalize() + ".")
                line = []
        piece = "\n".join(lines).encode()[: min(left, 1 << 20)]
        f.write(piece)
        left -= len(piece)
PY

python3 - "$work" "$publisher" "$keys" "$rounds" "$size_mib" <<'PY'
import os, shutil, statistics, subprocess, sys, time
work, publisher, keys, rounds, size_mib = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
game = f"{work}/game"

def run(argv):
    """Wall seconds and CPU seconds (user + system) of one command."""
    subprocess.run(["sync"], check=True)
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    error = process.stderr.read().decode()
    process.stderr.close()
    if status != 0:
        sys.exit(f"{argv[0]} failed: {error}")
    return wall, usage.ru_utime + usage.ru_stime

def stored(*paths):
    """Bytes of every file under the paths."""
    total = 0
    for path in paths:
        for root, _, names in os.walk(path):
            total += sum(os.lstat(os.path.join(root, name)).st_size for name in names)
        if os.path.isfile(path):
            total += os.lstat(path).st_size
    return total

def release(tree, *extra):
    shutil.rmtree(tree, ignore_errors=True)
    return run([publisher, "release", "--game", game, "--version", "1", "--out", tree, "--key", f"{keys}/first.key", *extra])

def casync():
    shutil.rmtree(f"{work}/casync", ignore_errors=True)
    os.makedirs(f"{work}/casync")
    return run(["casync", "make", f"--store={work}/casync/store", f"{work}/casync/game.caibx", f"{game}/game.pak"])

sides = {"release": lambda: release(f"{work}/tree"),
         "release --chunks-only": lambda: release(f"{work}/chunks-only", "--chunks-only"),
         "casync make": casync}
times = {name: [] for name in sides}
load_before = os.getloadavg()
for r in range(rounds):
    order = list(sides) if r % 2 == 0 else list(reversed(sides))
    for name in order:
        times[name].append(sides[name]())
load_after = os.getloadavg()

subprocess.run([publisher, "version", "--out", f"{work}/chunks-only", "--game-version", "1", "--key",
                f"{keys}/first.key"], check=True, stderr=subprocess.DEVNULL)
verify = run([publisher, "verify", "--tree", f"{work}/chunks-only", "--key", f"{keys}/first.pem"])

def median(name):
    wall = statistics.median(t for t, _ in times[name])
    cpu = statistics.median(c for _, c in times[name])
    return wall, cpu

anchor, anchor_cpu = median("casync make")
ours_store = stored(f"{work}/chunks-only/patch")
with_copies = stored(f"{work}/tree/patch")
casync_store = stored(f"{work}/casync/store", f"{work}/casync/game.caibx")
print(f"one file of {size_mib} MiB (3/4 incompressible, 1/4 text), {rounds} rounds, medians;"
      f" {os.cpu_count()} cores, load average {load_before[0]:.1f} before, {load_after[0]:.1f} after")
for name in sides:
    wall, cpu = median(name)
    line = f"  {name:<22} {wall:6.2f} s  ({cpu / wall:4.1f} cores busy)"
    if name != "casync make":
        line += f"  {wall / anchor:.2f} x casync (goal <= 1.0: {'met' if wall <= anchor else 'NOT met'})"
    print(line)
print(f"  verify (chunks only)   {verify[0]:6.2f} s  ({verify[1] / verify[0]:4.1f} cores busy)")
print(f"storage: --chunks-only version {ours_store:,} bytes, casync's store and index {casync_store:,} bytes:"
      f" {ours_store / casync_store:.2f} x (goal <= 1.1: {'met' if ours_store <= 1.1 * casync_store else 'NOT met'});"
      f" with gzip copies {with_copies:,} bytes ({with_copies / casync_store:.2f} x)")
PY
