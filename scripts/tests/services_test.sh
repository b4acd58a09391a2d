#!/usr/bin/env bash
# The test services start and stop from a build folder that the services' own users may not enter
# (as root's home folder is closed to them) and whose path is longer than a unix socket's:
#   services_test.sh SOURCE-FOLDER SCRATCH-FOLDER
# Each service must then answer a login with the password its variables give; after the stop, no
# process of theirs is left, their folder is gone, and nothing of theirs was ever under the build
# folder.
set -euo pipefail
source=$1
mkdir -p "$2"
scratch=$(mktemp -d "$2/services-XXXXXX")
chmod 700 "$scratch"
# 160 characters below the scratch folder.
build="$scratch/$(printf 'd%.0s' {1..70})/$(printf 'e%.0s' {1..70})/build-folder"
mkdir -p "$build"
stop() { bash "$source/scripts/services.sh" stop "$build" || true; rm -rf "$scratch"; }
trap stop EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

: >"$build/services.env"
bash "$source/scripts/services.sh" start "$build" || fail "the services did not start"
run=$(cat "$build/services.dir")
[ -d "$run" ] || fail "no services folder $run"
case "$run" in "$build"/*|"$scratch"/*) fail "the services' folder $run is under the build folder" ;; esac
[ "$(stat -c %a "$run")" = 711 ] || fail "$run may be listed by others"
[ "$(find "$build" -mindepth 1 | sort | tr '\n' ' ')" = "$build/services.dir $build/services.env " ] \
  || fail "the services wrote into the build folder: $(find "$build" -mindepth 1)"
set -a; . "$build/services.env"; set +a

# A login on each service.
/usr/bin/python3 - <<'PY' || fail "the mail servers refuse the test logins"
import os, poplib, smtplib, ssl
env = os.environ
context = ssl.create_default_context(cafile=env["BEACON_MAIL_CA"])
pop = poplib.POP3("127.0.0.1", int(env["BEACON_POP3_PORT"]))
pop.stls(context)
pop.user("someone")
pop.pass_(env["BEACON_POP3_PASSWORD"])
pop.quit()
smtp = smtplib.SMTP("127.0.0.1", int(env["BEACON_SMTP_PORT"]))
smtp.starttls(context=context)
smtp.login(env["BEACON_SMTP_USER"], env["BEACON_SMTP_PASSWORD"])
smtp.quit()
PY
answer=$(PGPASSWORD=$BEACON_PG_PASSWORD psql -h "$BEACON_PG_HOST" -p "$BEACON_PG_PORT" -U "$BEACON_PG_USER" \
  -d "$BEACON_PG_DATABASE" -tAc 'select 6 * 7') || fail "PostgreSQL refuses the test login"
[ "$answer" = 42 ] || fail "PostgreSQL answered '$answer'"
printf "create database '127.0.0.1/%s:%s/probe.fdb' user SYSDBA password '%s';\nselect 6 * 7 from rdb\$database;\n" \
  "$BEACON_FB_SERVER_PORT" "$BEACON_FB_SERVER_DIR" "$BEACON_FB_SERVER_PASSWORD" \
  | /usr/bin/isql-fb -q >"$scratch/isql.out" 2>&1 || { cat "$scratch/isql.out"; fail "the Firebird server refuses the test login"; }
grep -qw 42 "$scratch/isql.out" || { cat "$scratch/isql.out"; fail "the Firebird server did not answer"; }

# The servers by their pid files and every process that names the services' folder: all of them
# end with the stop.
pids=$(cat "$run"/*.pid "$run/mail/base/master.pid"; pgrep -f "$run" || true)
[ "$(echo "$pids" | wc -w)" -ge 4 ] || fail "fewer than four server processes: $pids"
bash "$source/scripts/services.sh" stop "$build" || fail "the stop failed"
[ ! -e "$run" ] || fail "$run is left after the stop"
[ ! -e "$build/services.dir" ] || fail "the record of the services' folder is left"
# A process still ending (or ended and not yet reaped by its parent) is given a moment; one that
# still runs after that is left behind.
alive() { local state; state=$(ps -o stat= -p "$1" 2>/dev/null) && [ -n "$state" ] && [ "${state#Z}" = "$state" ]; }
for pid in $pids; do
  for _ in $(seq 1 100); do alive "$pid" || break; sleep 0.2; done
  ! alive "$pid" || fail "process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline")) is left"
done
echo "services started and stopped from $build"
