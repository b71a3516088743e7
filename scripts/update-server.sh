# shellcheck shell=bash
# Sourced by scripts/demo and the launcher's measuring scripts: an update
# server on loopback, nginx serving a published tree over TLS with a
# certificate from the build's demo CA. Expects the array pids (processes the
# caller's cleanup ends).

# start_update_server DIR TREE KEYS HOST PORT [--http2] [--no-access-log] [--limit-rate RATE]
#   DIR     nginx's own directory: configuration, certificate, pid, temp files,
#           logs/error.log and logs/access.log
#   TREE    the directory served as https://HOST:PORT/
#   KEYS    the directory of the demo CA (ca.pem, ca.key) that signs the
#           server's certificate for HOST
#   --http2          offer HTTP/2 besides HTTP/1.1
#   --no-access-log  log no requests (keeps the log's writes out of a measurement)
#   --limit-rate     each connection's rate, as nginx's limit_rate takes it
# Returns once nginx accepts connections; fails, naming its error log, when
# it does not within five seconds.
start_update_server() {
  local dir=$1 tree=$2 keys=$3 host=$4 port=$5
  shift 5
  local listen="127.0.0.1:$port ssl" access="\"$dir/logs/access.log\"" rate=
  while (($#)); do
    case $1 in
      --http2) listen+=" http2" ;;
      --no-access-log) access=off ;;
      --limit-rate) rate="limit_rate $2;"; shift ;;
      *) echo "start_update_server: unknown option $1" >&2; return 2 ;;
    esac
    shift
  done
  local path
  for path in "$dir" "$tree"; do
    [[ $path != *[\"\\\$]* ]] || { echo "start_update_server: path not usable in an nginx configuration: $path" >&2; return 2; }
  done
  mkdir -p "$dir/logs" "$dir/temp"

  openssl req -newkey rsa:2048 -nodes -keyout "$dir/server.key" -subj "/CN=$host" -out "$dir/server.csr" 2>/dev/null
  chmod 600 "$dir/server.key"
  printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$host" >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" \
    -set_serial "0x$(openssl rand -hex 8)" -days 7 -sha256 -extfile "$dir/server.ext" -out "$dir/server.pem" 2>/dev/null

  # nginx builds differ in which proxy-like modules they carry; a temp path
  # for a missing module is a configuration error.
  local temp_paths='' module configure
  configure=$(nginx -V 2>&1)
  for module in proxy fastcgi uwsgi scgi; do
    [[ $configure == *"--without-http_${module}_module"* ]] || temp_paths+="  ${module}_temp_path \"$dir/temp/$module\";"$'\n'
  done
  cat >"$dir/nginx.conf" <<CONF
master_process off;
pid "$dir/nginx.pid";
error_log "$dir/logs/error.log" warn;
events { worker_connections 64; }
http {
  access_log $access;
  client_body_temp_path "$dir/temp/body";
$temp_paths  types { }
  default_type application/octet-stream;
  server {
    listen $listen;
    server_name $host;
    ssl_certificate "$dir/server.pem";
    ssl_certificate_key "$dir/server.key";
    root "$tree";
    $rate
  }
}
CONF
  nginx -p "$dir" -c "$dir/nginx.conf" -g 'daemon off;' &
  pids+=($!)
  local _
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nginx did not come up; see $dir/logs/error.log" >&2
  return 1
}
