#!/usr/bin/env bash
# The README's run command as far as it goes without a display, in a scratch home:
#   run_command_test.sh SOURCE-FOLDER BUILD-FOLDER
# 1. without a display: the demo database is made, the administrator's password printed once, the
#    settings written (0600), and the command ends with the message how to start it;
# 2. again with the settings set for the automatic log-in and Qt's offscreen platform: nothing is
#    made again, beacon starts, logs in, shows its window and quits on --quit-after-start;
#    its database, made by the shipped scripts, stands at the program's build;
# 3. started once more and sent SIGTERM: it ends cleanly and upgrades nothing again.
set -euo pipefail
source=$1
build=$2
mkdir -p "$build/testtmp"
scratch=$(mktemp -d "$build/testtmp/runcommand-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME="$scratch/data" HOME="$scratch/home" BEACON_BUILD_DIR="$build"
export FIREBIRD_LOCK="$scratch/fblock" FIREBIRD_TMP="$scratch/fbtmp"
mkdir -p "$HOME" "$FIREBIRD_LOCK" "$FIREBIRD_TMP"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
folder="$XDG_DATA_HOME/Office Beacon"

fail() { echo "FAIL: $*" >&2; exit 1; }

set +e
bash "$source/scripts/run.sh" >"$scratch/first.out" 2>&1
code=$?
set -e
cat "$scratch/first.out"
[ "$code" -eq 2 ] || fail "without a display the command ends with 2, not $code"
grep -q "xvfb-run" "$scratch/first.out" || fail "no hint how to run without a display"
password=$(sed -n 's/^Log in as "admin" with the password: \(.*\)$/\1/p' "$scratch/first.out")
[ ${#password} -eq 16 ] || fail "no generated password printed"
[ -s "$folder/demo.fdb" ] || fail "no demo database"
# The programs the client starts are built beside it.
for program in obcm obchecker; do
  [ -x "$build/programs/beacon/$program" ] || fail "the command did not build $program beside the client"
done
[ "$(stat -c %a "$folder/beacon.ini")" = 600 ] || fail "the settings file is not 0600"
grep -q "^connection-string=$folder/demo.fdb$" "$folder/beacon.ini" || fail "the settings do not name the database"
grep -q "$password" "$folder/beacon.ini" && fail "the password reached the settings"

# The automatic log-in as a user who chose to remember his password.
printf 'auto-login=1\nusr-passwd=%s\nNextUpdate=999999\n' "$password" >>"$folder/beacon.ini"
QT_QPA_PLATFORM=offscreen bash "$source/scripts/run.sh" --quit-after-start >"$scratch/second.out" 2>&1 \
  || { cat "$scratch/second.out"; fail "the client did not start and quit cleanly"; }
cat "$scratch/second.out"
grep -q "password" "$scratch/second.out" && fail "a second run printed a password again"
# grep reads the whole log: with pipefail, "grep -q" leaving at the first match would let tr die
# of SIGPIPE on a long log and fail the pipeline although the line is there.
tr '\r' '\n' <"$folder/beacon.log" | grep "Připojeno" >/dev/null || fail "the client did not connect"
grep -qi "^\[FORM-FrmmTarvesco\]" "$folder/beacon.ini" || fail "the main window's placement was not written"
grep -q "^ver-build=[1-9]" "$folder/beacon.ini" || fail "the program build was not recorded"
# The demo database stands at the program's build, whose scripts ship the calendars "Zakázky" and
# "Účtárna" beside the demo's two; the program's build reaches its data upgrades' (5), and a start
# makes no calendar twice.
program_build=$(sed -n 's/^ver-build=//p' "$folder/beacon.ini" | tr -d '\r')
[ "$program_build" -ge 5 ] || fail "the program's build $program_build is below its data upgrades"
database_state() {
  printf "SELECT 'B=' || MAX(cbuild) FROM cisver;\nSELECT 'K=' || COUNT(*) FROM parval p JOIN syspar s ON s.ident = p.syspar WHERE s.typobj = 1000 AND s.nazpar = 'nazkal';\n" \
    | isql-fb -q "$folder/demo.fdb" 2>&1 | tr -d ' \r' | grep -E '^(B|K)=' | tr '\n' ' '
}
[ "$(database_state)" = "B=$program_build K=4 " ] || fail "the database is not upgraded to the program's build: $(database_state)"

# SIGTERM (the session ending, systemd, kill) ends the running client the way "Konec" does: exit
# code 0, the placement written, the log saying so. The signal is sent once the log-in is logged.
connected() { tr '\r' '\n' <"$folder/beacon.log" | grep -c "Připojeno" || true; }
before=$(connected)
QT_QPA_PLATFORM=offscreen "$build/programs/beacon/beacon" >"$scratch/term.out" 2>&1 &
client=$!
for _ in $(seq 1 600); do
  [ "$(connected)" -gt "$before" ] && break
  kill -0 "$client" 2>/dev/null || break
  sleep 0.2
done
[ "$(connected)" -gt "$before" ] || { kill -9 "$client" 2>/dev/null; cat "$scratch/term.out"; fail "the client did not connect"; }
kill -TERM "$client"
for _ in $(seq 1 300); do
  kill -0 "$client" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$client" 2>/dev/null; then
  kill -9 "$client"
  fail "the client did not end on SIGTERM"
fi
set +e
wait "$client"
code=$?
set -e
[ "$code" -eq 0 ] || { cat "$scratch/term.out"; fail "the client ended on SIGTERM with $code"; }
tr '\r' '\n' <"$folder/beacon.log" | grep "Ending on request" >/dev/null || fail "the client did not log its end on request"
[ "$(database_state)" = "B=$program_build K=4 " ] || fail "a later start changed the upgraded data: $(database_state)"

# The client and the connection manager without a display: a message, not an abort of the toolkit.
set +e
"$build/programs/beacon/beacon" >"$scratch/third.out" 2>&1
code=$?
set -e
[ "$code" -eq 2 ] && grep -q "xvfb-run" "$scratch/third.out" || { cat "$scratch/third.out"; fail "beacon without a display"; }
set +e
"$build/programs/beacon/obcm" >"$scratch/fourth.out" 2>&1
code=$?
set -e
[ "$code" -eq 2 ] && grep -q "xvfb-run" "$scratch/fourth.out" || { cat "$scratch/fourth.out"; fail "obcm without a display"; }
# cmake --install into a scratch prefix: the programs with their global.ini, the data, the link and
# the desktop entry with a themed icon.
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.out" 2>&1 \
  || { cat "$scratch/install.out"; fail "cmake --install"; }
[ -x "$prefix/libexec/office-beacon/beacon" ] || fail "no installed program"
[ -x "$prefix/libexec/office-beacon/obcm" ] || fail "no installed connection manager next to the client"
[ -x "$prefix/libexec/office-beacon/obchecker" ] || fail "no installed updater beside the client"
grep -qx "CommonDataDirectory=$prefix/share" "$prefix/libexec/office-beacon/global.ini" || fail "global.ini"
ls "$prefix/share/Office Beacon/XML/Server/"*.xml >/dev/null || fail "no server scripts installed"
[ "$(readlink "$prefix/bin/beacon")" = "$prefix/libexec/office-beacon/beacon" ] || fail "no link on the search path"
desktop="$prefix/share/applications/office-beacon.desktop"
grep -qx "Exec=\"$prefix/libexec/office-beacon/beacon\"" "$desktop" || fail "the desktop entry's Exec"
icon=$(sed -n 's/^Icon=//p' "$desktop")
ls /usr/share/icons/*/*/*/"$icon".png >/dev/null 2>&1 || fail "the icon $icon is in no installed theme"
echo "run command: OK"
