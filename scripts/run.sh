#!/usr/bin/env bash
# Builds the desktop client and starts it on a demo database of the user's own. Idempotent; run as
# root on Debian 12:  bash scripts/run.sh [arguments of beacon]
#
# - installs the packages the build needs (scripts/setup.sh; waits while another install holds
#   the package manager's lock);
# - builds beacon, the programs it starts (its updater, the connection manager) and the database
#   tools into build/ (BEACON_BUILD_DIR chooses another folder);
# - makes the demo database in the user's data folder when there is none: the schema from the
#   shipped server update scripts, an administrator "admin" with a generated password printed
#   once, and the modules' demo records;
# - writes the settings that point the client at it (kept when they exist);
# - starts beacon. Without a display it says how to start it under a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

bash scripts/setup.sh

build=${BEACON_BUILD_DIR:-$top/build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target beacon obchecker obcm beacon-mkdb beacon-demo

data="${XDG_DATA_HOME:-$HOME/.local/share}/Office Beacon"
database="$data/demo.fdb"
settings="$data/beacon.ini"
mkdir -p "$data"
chmod 700 "$data"

if [ ! -e "$database" ]; then
  "$build/tools/beacon-mkdb" "$database"
  # 16 letters and digits from the kernel's random source.
  password=$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 16 || true)
  if ! printf '%s\n' "$password" | "$build/tools/beacon-demo" --admin admin "$database"; then
    rm -f "$database"
    echo "run.sh: the demo database could not be filled; nothing was kept" >&2
    exit 1
  fi
  echo
  echo "Demo database: $database"
  echo "Log in as \"admin\" with the password: $password"
  echo "(shown only this once; change it in the client under Systém > Změna hesla...)"
  echo
fi

if [ ! -e "$settings" ]; then
  ( umask 077
    printf '[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string=%s\nusr-ncknam=admin\n' "$database" >"$settings" )
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display. beacon is a desktop program: run this command in a desktop session, or" >&2
  echo "        under a virtual display:  xvfb-run -a bash scripts/run.sh" >&2
  exit 2
fi
exec "$build/programs/beacon/beacon" "$@"
