#!/usr/bin/env bash
# start|stop RUN_DIR ENV_FILE: a private PostgreSQL server for the ODBC tests on a free loopback
# port. Its cluster is made anew in RUN_DIR/postgresql on every start (initdb) with a random
# test-only password; it listens on 127.0.0.1 only and keeps its socket in its own folder, so the
# machine's own PostgreSQL set-up is neither used nor changed. As root the server runs as the
# postgres system user (the server refuses to run as root). Writes BEACON_PG_HOST/_PORT/_USER/
# _PASSWORD/_DATABASE to ENV_FILE.
set -euo pipefail
action=$1
run=$(realpath -m "$2")
envfile=$3
data="$run/postgresql"
pidfile="$run/postgresql.pid"

. "$(dirname "$0")/../servicelib.sh"
stop() { stop_pidfile "$pidfile" INT; } # INT: the server's fast shutdown

case "$action" in
stop) stop; exit 0 ;;
start) ;;
*) echo "usage: $0 start|stop RUN_DIR ENV_FILE" >&2; exit 2 ;;
esac

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
for need in "$bin/initdb" "$bin/postgres" "$bin/pg_isready"; do
  [ -x "$need" ] || { echo "postgresql.sh: $need is missing (package postgresql)" >&2; exit 1; }
done

# Runs a server program as the user that owns the cluster.
as_owner() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop
rm -rf "$data"
mkdir -p "$data"
chmod 700 "$data"
[ "$(id -u)" = 0 ] && chown postgres:postgres "$data"

port=$(free_port)
password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
user=beacon_test
pwfile="$data/.pw"
printf '%s\n' "$password" >"$pwfile"
[ "$(id -u)" = 0 ] && chown postgres:postgres "$pwfile"
chmod 600 "$pwfile"

as_owner "$bin/initdb" -D "$data/cluster" -U "$user" --pwfile="$pwfile" --auth-local=scram-sha-256 \
  --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$data/initdb.log" 2>&1 \
  || { cat "$data/initdb.log" >&2; exit 1; }
rm -f "$pwfile"

cat >>"$data/cluster/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$data'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
CONF

if [ "$(id -u)" = 0 ]; then
  setsid runuser -u postgres -- "$bin/postgres" -D "$data/cluster" >"$data/server.log" 2>&1 </dev/null &
else
  setsid "$bin/postgres" -D "$data/cluster" >"$data/server.log" 2>&1 </dev/null &
fi
launcher=$!

# The server writes its own pid into the first line of postmaster.pid once it runs.
for _ in $(seq 1 200); do
  if [ -s "$data/cluster/postmaster.pid" ] && "$bin/pg_isready" -q -h 127.0.0.1 -p "$port"; then
    head -1 "$data/cluster/postmaster.pid" >"$pidfile"
    {
      echo "BEACON_PG_HOST=127.0.0.1"
      echo "BEACON_PG_PORT=$port"
      echo "BEACON_PG_USER=$user"
      echo "BEACON_PG_PASSWORD=$password"
      echo "BEACON_PG_DATABASE=postgres"
    } >>"$envfile"
    exit 0
  fi
  kill -0 "$launcher" 2>/dev/null || break
  sleep 0.1
done
echo "postgresql.sh: the server did not start; log:" >&2
cat "$data/server.log" >&2
[ -s "$data/cluster/postmaster.pid" ] && head -1 "$data/cluster/postmaster.pid" >"$pidfile"
stop
exit 1
