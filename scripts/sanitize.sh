#!/usr/bin/env bash
# sanitize.sh: builds the whole project with clang, AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer in its own build folder (build-asan/, beside build/) and runs every test with
# ctest. Any report of a sanitizer fails the test that caused it; leaks count too. Suppressed are
# only the leaks inside the Firebird client and the two ODBC drivers (scripts/lsan.supp) and, in
# the few programs whose outside libraries need it, what those libraries' own code does
# (BEACON_SANITIZE and beacon_test's SANITIZER_ENV in cmake/Beacon.cmake; the web engine's
# programs: shell/gps/testing/webenginesanitizer.cpp).
#
# The build has precompiled headers off, so a file that uses a header it does not include fails
# here even when the normal build's precompiled headers hide it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BEACON_ASAN_BUILD_DIR:-$root/build-asan}
bash "$root/scripts/setup.sh"
. "$root/scripts/sanitizers.sh"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DBEACON_SANITIZE=ON \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" >/dev/null
# The build runs programs of its own too (the Firebird template databases), so the options hold
# for it as well.
# intercept_tls_get_addr=0: the runtime's own record of each thread's dynamic TLS guesses a block's
# bounds from the 16 bytes before it when the block starts 16 bytes into a page, as an old C
# library laid them out. The C library here allocates those blocks with malloc, so the 16 bytes are
# the sanitizer's chunk header: the Firebird libraries' TLS blocks got ranges such as
# {0x100000486, 0x2800001102}, and whenever such a block belonged to a thread still alive at the
# leak check (the main thread always is), the check's tracer read from near address 0 and crashed
# ("Tracer caught signal 11"), the program failing after its tests had passed. Without the record, those blocks are still scanned: the leak check
# takes every allocation of the dynamic linker, which makes them, as reachable.
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
cmake --build "$build" -j "$(nproc)"

services_env="$build/services.env"
: >"$services_env"
cleanup() { bash "$root/scripts/services.sh" stop "$build" || true; }
trap cleanup EXIT
bash "$root/scripts/services.sh" start "$build"
set -a; . "$services_env"; set +a

cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 1800
