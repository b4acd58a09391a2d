#!/usr/bin/env bash
# sanitize.sh: builds the whole project with clang, AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer in its own build folder (build-asan/, beside build/) and runs every test with
# ctest. Any report of a sanitizer fails the test that caused it; leaks count too, and the only
# leak suppressed is the one inside the Firebird client library (scripts/lsan.supp).
#
# The build has precompiled headers off, so a file that uses a header it does not include fails
# here even when the normal build's precompiled headers hide it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BEACON_ASAN_BUILD_DIR:-$root/build-asan}
# The sanitizer compiler is not needed by the normal build, so it is installed only here.
command -v clang++ >/dev/null || apt-get install -y clang
bash "$root/scripts/setup.sh"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" >/dev/null
# The build runs programs of its own too (the Firebird template databases), so the options hold
# for it as well.
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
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
