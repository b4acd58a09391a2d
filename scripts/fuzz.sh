#!/usr/bin/env bash
# fuzz.sh [seconds]: builds every fuzz target of fuzz/ with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in its own build folder (build-fuzz/, beside build/) and runs each one
# for the given time (default 60 s): first over its regression inputs once each, then from its
# seeds (the regressions are not mutated: some are large on purpose and would slow it). New inputs go
# to build-fuzz/fuzz-corpus/<target>/, findings to build-fuzz/fuzz-findings/<target>/; the script
# fails when a target found one. A finding worth keeping goes into fuzz/regressions/<target>/.
set -euo pipefail
seconds=${1:-60}
# The fuzzing compiler is not needed by the build or the tests, so it is installed only here.
command -v clang++ >/dev/null || apt-get install -y clang
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DBEACON_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" \
  -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" --target fuzzers
status=0
while read -r target; do
  [ -n "$target" ] || continue
  corpus=$build/fuzz-corpus/$target
  findings=$build/fuzz-findings/$target
  mkdir -p "$corpus" "$findings"
  echo "fuzz.sh: $target for $seconds s"
  options=(-timeout=60 -rss_limit_mb=4096 -artifact_prefix="$findings/")
  regressions=("$root/fuzz/regressions/$target"/*)
  if [ -e "${regressions[0]}" ] && ! UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz/${target}_fuzz" "${options[@]}" \
      "${regressions[@]}" 2>"$build/fuzz-$target-regressions.log"; then
    status=1
    echo "fuzz.sh: $target fails on a regression input; see $build/fuzz-$target-regressions.log" >&2
    continue
  fi
  if ! UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" \
      -print_final_stats=1 "${options[@]}" "$corpus" "$root/fuzz/corpus/$target" \
      2>"$build/fuzz-$target.log"; then
    status=1
    echo "fuzz.sh: $target found a fault; see $build/fuzz-$target.log and $findings/" >&2
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/fuzz-$target.log" | sed "s/^/  $target /"
done <"$build/fuzz/targets.txt"
exit $status
