#!/usr/bin/env bash
# tsan-service.sh: builds the mail service program with clang and ThreadSanitizer in its own build
# folder (build-tsan/, beside build/) and runs the service's load test (four connectors importing
# and sending at once, service/tests/servicestress_test.cpp) against that program, through the
# normal build's test program, on the test services. A data race or another report of the
# sanitizer ends the program with exit code 66, which fails the test; the reports are also written
# to build-tsan/reports/. Needs the normal build (build/ or BEACON_BUILD_DIR) and root, as the
# test command does. Not part of CI: a second build with another compiler.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BEACON_BUILD_DIR:-$root/build}
tsan=${BEACON_TSAN_BUILD_DIR:-$root/build-tsan}
command -v clang++ >/dev/null || apt-get install -y clang
flags="-fsanitize=thread -fno-omit-frame-pointer -g1"
cmake -S "$root" -B "$tsan" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DBEACON_DEBUG_INFO=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$tsan" -j "${BEACON_JOBS:-$(nproc)}" --target BeaconService
cmake --build "$build" -j "${BEACON_JOBS:-$(nproc)}" --target service_test

reports="$tsan/reports"
rm -rf "$reports" && mkdir -p "$reports"
started=0
if [ ! -s "$build/services.env" ]; then
  bash "$root/scripts/services.sh" start "$build"
  started=1
fi
trap '[ "$started" = 1 ] && bash "$root/scripts/services.sh" stop "$build"' EXIT
set -a; . "$build/services.env"; set +a
# The libraries' own code is not built with the sanitizer: what they do inside is not seen, only
# what our code does with them (scripts/tsan.supp names what is theirs). GLib allocates with malloc,
# which the sanitizer sees, rather than from its own slices, whose locks it does not.
export G_SLICE=always-malloc
export TSAN_OPTIONS="halt_on_error=0:exitcode=66:second_deadlock_stack=1:history_size=4:log_path=$reports/report:suppressions=$root/scripts/tsan.supp"
export BEACON_SERVICE_PROGRAM="$tsan/programs/beaconservice/BeaconService"
status=0
"$build/service/service_test" --gtest_filter='ServiceStressTest.*' || status=$?
count=$(cat "$reports"/report.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
echo "ThreadSanitizer reports: $count (in $reports)"
exit "$status"
