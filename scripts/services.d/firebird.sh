#!/usr/bin/env bash
# start|stop RUN_DIR ENV_FILE: a private Firebird server for the tests on a free loopback port.
# It runs from its own instance folder under RUN_DIR (own firebird.conf, security database, lock
# and temp folders, random test-only SYSDBA password), so the machine's own Firebird set-up is
# neither used nor changed. Writes BEACON_FB_SERVER_PORT/_USER/_PASSWORD/_DIR to ENV_FILE.
set -euo pipefail
action=$1
run=$(realpath -m "$2")
envfile=$3
inst="$run/firebird"
pidfile="$run/firebird.pid"

. "$(dirname "$0")/../servicelib.sh"
stop() { stop_pidfile "$pidfile" TERM; }

case "$action" in
stop) stop; exit 0 ;;
start) ;;
*) echo "usage: $0 start|stop RUN_DIR ENV_FILE" >&2; exit 2 ;;
esac

server=/usr/sbin/firebird
root=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$root" ] || root=$(dirname "$(dpkg -L firebird3.0-server-core | grep '/plugins/libEngine12.so$')")/..
seed=/var/lib/firebird/3.0/system/security3.fdb
seed_sql=/usr/share/firebird/3.0/security.sql
for need in "$server" "$root/plugins" /usr/bin/isql-fb; do
  [ -e "$need" ] || { echo "firebird.sh: $need is missing (packages firebird3.0-server, firebird3.0-utils)" >&2; exit 1; }
done

stop
rm -rf "$inst"
mkdir -p "$inst/lock" "$inst/tmp" "$inst/db"
# The package's root, linked entry by entry, with our own configuration files in place of its.
# The character-set module is copied: loaded through a linked folder the server does not accept
# it, and every character set but NONE, OCTETS, ASCII and UTF8 goes missing.
for entry in "$root"/*; do
  name=$(basename "$entry")
  case "$name" in
    firebird.conf|databases.conf|include) ;;
    intl) cp -rL "$entry" "$inst/$name" ;;
    *) ln -s "$(realpath "$entry")" "$inst/$name" ;;
  esac
done

port=$(free_port)
password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)

cat >"$inst/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $inst/security3.fdb
ServerMode = Super
CONF
cat >"$inst/databases.conf" <<CONF
security.db = $inst/security3.fdb
CONF
export FIREBIRD="$inst" FIREBIRD_LOCK="$inst/lock" FIREBIRD_TMP="$inst/tmp"
# The security database: a copy of the one the package's set-up made, or a new one from its script.
if [ -r "$seed" ]; then
  cp "$seed" "$inst/security3.fdb"
elif [ -r "$seed_sql" ]; then
  printf "create database '%s';\ninput '%s';\ncommit;\n" "$inst/security3.fdb" "$seed_sql" \
    | /usr/bin/isql-fb -q >"$inst/setup.log" 2>&1 || { cat "$inst/setup.log" >&2; exit 1; }
else
  echo "firebird.sh: neither $seed nor $seed_sql is there (package firebird3.0-server)" >&2
  exit 1
fi
chmod 600 "$inst/security3.fdb"
# Embedded session on the copy: give SYSDBA the test-only password.
printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$password" \
  | /usr/bin/isql-fb -q -user SYSDBA "$inst/security3.fdb" >"$inst/setup.log" 2>&1 \
  || { cat "$inst/setup.log" >&2; exit 1; }

setsid "$server" >"$inst/server.log" 2>&1 </dev/null &
echo $! >"$pidfile"

for _ in $(seq 1 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    {
      echo "BEACON_FB_SERVER_PORT=$port"
      echo "BEACON_FB_SERVER_USER=SYSDBA"
      echo "BEACON_FB_SERVER_PASSWORD=$password"
      echo "BEACON_FB_SERVER_DIR=$inst/db"
    } >>"$envfile"
    exit 0
  fi
  kill -0 "$(cat "$pidfile")" 2>/dev/null || break
  sleep 0.1
done
echo "firebird.sh: the server did not start; log:" >&2
cat "$inst/server.log" >&2
stop
exit 1
