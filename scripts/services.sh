#!/usr/bin/env bash
# start|stop BUILD_DIR: the loopback services the tests use. Each service appends the variables
# its tests read (ports, paths, passwords) to BUILD_DIR/services.env.
#
# The services keep their data, sockets, pids and password files in a private folder made at start
# under /tmp, whose name BUILD_DIR/services.dir records for stop, which removes it. Not under the
# checkout: the services' own users (postgres, dovecot) may not enter it (root's home folder is
# closed to them), and a deep checkout makes unix socket paths longer than the 108 bytes allowed.
set -uo pipefail
cd "$(dirname "$0")/.."
action=$1
build=$2
record="$build/services.dir"

# each_service ACTION RUN_DIR: runs ACTION for every service; a start stops at the first failure.
each_service() {
  local svc
  for svc in scripts/services.d/*.sh; do
    [ -e "$svc" ] || continue
    bash "$svc" "$1" "$2" "$build/services.env" || { [ "$1" = stop ] || return 1; }
  done
}

# stop_recorded: stops the services of the recorded folder and removes it and the record.
stop_recorded() {
  # Services started before the folder moved out of the build folder kept it there.
  if [ -d "$build/services" ]; then
    each_service stop "$build/services"
    rm -rf "$build/services"
  fi
  [ -s "$record" ] || { rm -f "$record"; return 0; }
  local run
  run=$(cat "$record")
  # Only a folder this script made: a damaged record must not remove anything else.
  case "$run" in
  /tmp/beacon-services.??????) ;;
  *) echo "services.sh: $record names '$run', not a services folder; left alone" >&2; rm -f "$record"; return 0 ;;
  esac
  if [ -d "$run" ] && [ -O "$run" ]; then
    each_service stop "$run"
    rm -rf "$run"
  fi
  rm -f "$record"
}

case "$action" in
start)
  mkdir -p "$build"
  stop_recorded
  run=$(mktemp -d /tmp/beacon-services.XXXXXX) || exit 1
  # Others may pass through to what their service owns inside, but not list the folder.
  chmod 711 "$run"
  echo "$run" >"$record"
  each_service start "$run" || exit 1
  ;;
stop) stop_recorded ;;
*) echo "usage: $0 start|stop BUILD_DIR" >&2; exit 2 ;;
esac
