#!/usr/bin/env bash
# Measures the patcher with orvendal-run against a local nginx over TLS:
#   check phase    MB/s over a warm 1 GiB installation (repair run, nothing to fetch)
#   update phase   files/s for 2,000 small files, MB/s for one 200 MiB file
# Not a test: numbers vary with the machine. Data lives in a scratch directory
# (default: a new one under $TMPDIR, removed afterwards).
#
# usage: tests/patcher/benchmark.sh BUILD_DIR [SCRATCH_DIR]
set -euo pipefail

build=$(cd "${1:?usage: benchmark.sh BUILD_DIR [SCRATCH_DIR]}" && pwd)
if [[ -n ${2:-} ]]; then
  scratch=$2; remove_scratch=
else
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvendal-bench-XXXXXX"); remove_scratch=1
fi
mkdir -p "$scratch"
chmod 755 "$scratch" # nginx workers run as an unprivileged user
publish=$build/tools/publish/orvendal-publish
run=$build/tools/run/orvendal-run
keys=$build/demo-keys
for tool in "$publish" "$run"; do
  [[ -x $tool ]] || { echo "missing $tool: build orvendal-publish and orvendal-run first" >&2; exit 1; }
done

nginx_pid=
cleanup() {
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  [[ -n $remove_scratch ]] && rm -rf "$scratch"
}
trap cleanup EXIT

now() { date +%s.%N; }
rate() { awk -v amount="$1" -v start="$2" -v end="$3" 'BEGIN { printf "%.1f", amount / (end - start) }'; }
seconds() { awk -v start="$1" -v end="$2" 'BEGIN { printf "%.2f", end - start }'; }

# --- server certificate from the build's demo CA, nginx on a free port ---
openssl req -newkey rsa:2048 -nodes -keyout "$scratch/server.key" -out "$scratch/server.csr" \
  -subj "/CN=localhost" 2>/dev/null
openssl x509 -req -in "$scratch/server.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" -CAcreateserial \
  -out "$scratch/server.pem" -days 2 -extfile <(printf 'subjectAltName=DNS:localhost,IP:127.0.0.1') 2>/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$scratch/nginx" "$scratch/tree"
cat >"$scratch/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $scratch/nginx/nginx.pid;
error_log $scratch/nginx/error.log;
events { worker_connections 512; }
http {
  default_type application/octet-stream;
  sendfile on;
  access_log off;
  client_body_temp_path $scratch/nginx/body;
  proxy_temp_path $scratch/nginx/proxy;
  fastcgi_temp_path $scratch/nginx/fastcgi;
  uwsgi_temp_path $scratch/nginx/uwsgi;
  scgi_temp_path $scratch/nginx/scgi;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $scratch/server.pem;
    ssl_certificate_key $scratch/server.key;
    root $scratch/tree;
  }
}
CONF
nginx -p "$scratch/nginx/" -c "$scratch/nginx/nginx.conf" -e "$scratch/nginx/error.log" &
nginx_pid=$!
for _ in $(seq 50); do (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

server=https://localhost:$port
orvendal_run() { # DIR [more options]
  local dir=$1; shift
  "$run" --dir "$dir" --server "$server" --key "$keys/first.pem" --key "$keys/second.pem" --ca "$keys/ca.pem" "$@" \
    >"$scratch/run.log" 2>&1 || { echo "orvendal-run failed:" >&2; cat "$scratch/run.log" >&2; exit 1; }
}
release() { # GAME_DIR VERSION
  "$publish" release --game "$1" --version "$2" --out "$scratch/tree" --key "$keys/first.key" --level 1 --force \
    2>/dev/null
  "$publish" version --out "$scratch/tree" --game-version "$2" --key "$keys/first.key" 2>/dev/null
  printf 'Benchmark\nnews\nline\nhttps://example.invalid/\n' >"$scratch/news.txt"
  "$publish" news --in "$scratch/news.txt" --out "$scratch/tree" --key "$keys/first.key" 2>/dev/null
}

echo "scratch: $scratch"

# --- check phase: 1 GiB in 16 files of 64 MiB, installed, then repaired twice (warm) ---
mkdir -p "$scratch/game-large"
for i in $(seq -w 1 16); do head -c $((64 << 20)) /dev/urandom >"$scratch/game-large/part$i.bin"; done
release "$scratch/game-large" 1
orvendal_run "$scratch/install-large"
orvendal_run "$scratch/install-large" --repair # warms the page cache
start=$(now); orvendal_run "$scratch/install-large" --repair; end=$(now)
grep -q "All files have been checked and are up to date!" "$scratch/run.log"
echo "check phase, warm 1 GiB (16 x 64 MiB): $(seconds "$start" "$end") s, $(rate $((1 << 30)) "$start" "$end" | awk '{ printf "%.1f", $1 / 1e6 }') MB/s"
rm -rf "$scratch/game-large" "$scratch/install-large" "$scratch/tree/patch"

# --- update phase: 2,000 files of 4 KiB ---
mkdir -p "$scratch/game-small"
for d in $(seq 0 19); do
  mkdir -p "$scratch/game-small/dir$d"
  for f in $(seq 0 99); do head -c 4096 /dev/urandom >"$scratch/game-small/dir$d/file$f.dat"; done
done
release "$scratch/game-small" 2
start=$(now); orvendal_run "$scratch/install-small"; end=$(now)
grep -q "All files have been successfully updated!" "$scratch/run.log"
echo "update phase, 2000 files of 4 KiB: $(seconds "$start" "$end") s, $(rate 2000 "$start" "$end") files/s"
rm -rf "$scratch/game-small" "$scratch/install-small" "$scratch/tree/patch"

# --- update phase: one 200 MiB file ---
mkdir -p "$scratch/game-big"
head -c $((200 << 20)) /dev/urandom >"$scratch/game-big/big.bin"
release "$scratch/game-big" 3
start=$(now); orvendal_run "$scratch/install-big"; end=$(now)
grep -q "All files have been successfully updated!" "$scratch/run.log"
echo "update phase, one 200 MiB file: $(seconds "$start" "$end") s, $(rate $((200 << 20)) "$start" "$end" | awk '{ printf "%.1f", $1 / 1e6 }') MB/s"
