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
