#!/usr/bin/env bash
# start DIR PORT: creates a throwaway PostgreSQL cluster in DIR listening on
# 127.0.0.1:PORT with user "suanpan" (password "suanpan"); stop DIR: stops it
# at once, as a power cut would; resume DIR PORT: starts a stopped cluster again
# (the server recovers from its log).
set -euo pipefail
cmd="$1"; dir="$2"
pgbin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)"
runas=()
if [ "$(id -u)" -eq 0 ]; then runas=(runuser -u postgres --); fi
serve() {
  "${runas[@]}" "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-c listen_addresses=127.0.0.1 -c port=$1 -c unix_socket_directories=$dir -c fsync=off -c max_connections=200" start >/dev/null
}
case "$cmd" in
  start)
    port="$3"
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    pwfile="$dir/.pw"; echo suanpan > "$pwfile"
    [ "$(id -u)" -eq 0 ] && chown postgres "$pwfile"
    "${runas[@]}" "$pgbin/initdb" -D "$dir/data" -U suanpan --pwfile="$pwfile" \
      --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
    serve "$port"
    ;;
  resume)
    serve "$3"
    ;;
  stop)
    "${runas[@]}" "$pgbin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    ;;
esac
