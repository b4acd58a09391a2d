#!/usr/bin/env bash
# start|stop BUILD_DIR: the loopback services the tests use. Each service appends the variables
# its tests read (ports, paths) to BUILD_DIR/services.env and keeps its pid under BUILD_DIR/services.
set -uo pipefail
cd "$(dirname "$0")/.."
action=$1
build=$2
run="$build/services"
mkdir -p "$run"
for svc in scripts/services.d/*.sh; do
  [ -e "$svc" ] || continue
  bash "$svc" "$action" "$run" "$build/services.env" || { [ "$action" = stop ] || exit 1; }
done
