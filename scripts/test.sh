#!/usr/bin/env bash
# Installs what the build and the tests need, configures, builds and runs every test.
# Idempotent; run as root on Debian 12:  bash scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

bash scripts/setup.sh

build=${BEACON_BUILD_DIR:-$top/build}
# Without debug information and with the test programs unoptimised: half the compile time of a
# cold build, and nothing a test run needs (see BEACON_DEBUG_INFO in CMakeLists.txt).
cmake -S . -B "$build" -G Ninja -DBEACON_DEBUG_INFO=OFF -DBEACON_OPTIMIZE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

# Services the tests talk to (private Firebird server, mail servers ...) start here on free
# loopback ports and stop by pid when the run ends, whatever its outcome.
services_env="$build/services.env"
: >"$services_env"
cleanup() { bash "$top/scripts/services.sh" stop "$build" || true; }
trap cleanup EXIT
bash "$top/scripts/services.sh" start "$build"
set -a; . "$services_env"; set +a

cd "$build"
# Two more tests than cores: many of them spend their time waiting on a server or a child program.
ctest --output-on-failure -j "$(( $(nproc) + 2 ))" --timeout 900

# The fuzz targets' seeds and regressions replayed once more under AddressSanitizer and
# UndefinedBehaviorSanitizer: a clang build of its own with only the replay programs and what they
# link (docs/testing.md says what it costs).
replay=${BEACON_REPLAY_BUILD_DIR:-$top/build-replay}
. "$top/scripts/sanitizers.sh"
cmake -S "$top" -B "$replay" -G Ninja -DBEACON_DEBUG_INFO=OFF -DBEACON_OPTIMIZE_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$replay" -j "$(nproc)" --target fuzz_replays
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --test-dir "$replay" -R '^fuzz_replay_' --output-on-failure -j "$(nproc)"
