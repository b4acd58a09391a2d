#!/usr/bin/env bash
# fuzz.sh [seconds] [parallel] [target ...]: builds every fuzz target of fuzz/ with clang,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in its own build folder (build-fuzz/,
# beside build/) and runs each one (or the targets named) for the given time (default 180 s),
# `parallel` of them at once (default 1): first over its regression inputs once each, then from
# its seeds (the regressions are not mutated: some are large on purpose and would slow it). New
# inputs go to build-fuzz/fuzz-corpus/<target>/, findings to build-fuzz/fuzz-findings/<target>/;
# the script prints the executions of each target and fails when one found something. A finding
# worth keeping goes into fuzz/regressions/<target>/.
set -euo pipefail
seconds=${1:-180}
parallel=${2:-1}
shift $(( $# < 2 ? $# : 2 ))
root=$(cd "$(dirname "$0")/.." && pwd)
# clang and its sanitizer and fuzzer runtimes.
bash "$root/scripts/setup.sh"
build=$root/build-fuzz
. "$root/scripts/sanitizers.sh"
cmake -S "$root" -B "$build" -G Ninja -DBEACON_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" \
  -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" --target fuzzers
if [ $# -gt 0 ]; then targets=("$@"); else mapfile -t targets <"$build/fuzz/targets.txt"; fi

# One target: its regressions, then the timed run. The outcome goes to build-fuzz/fuzz-<target>.result.
fuzz_one() {
  local target=$1 corpus=$build/fuzz-corpus/$1 findings=$build/fuzz-findings/$1
  local result=$build/fuzz-$target.result
  mkdir -p "$corpus" "$findings"
  local options=(-timeout=60 -rss_limit_mb=4096 -artifact_prefix="$findings/")
  local regressions=("$root/fuzz/regressions/$target"/*)
  if [ -e "${regressions[0]}" ] && ! UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz/${target}_fuzz" "${options[@]}" \
      "${regressions[@]}" 2>"$build/fuzz-$target-regressions.log"; then
    echo "$target: fails on a regression input; see $build/fuzz-$target-regressions.log" >"$result"
    return
  fi
  if ! UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" \
      -print_final_stats=1 "${options[@]}" "$corpus" "$root/fuzz/corpus/$target" 2>"$build/fuzz-$target.log"; then
    echo "$target: found a fault; see $build/fuzz-$target.log and $findings/" >"$result"
    return
  fi
  local runs peak
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-$target.log")
  peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$build/fuzz-$target.log")
  echo "$target: clean, $runs executions in $seconds s, peak $peak MB" >"$result"
}

running=0
for target in "${targets[@]}"; do
  [ -n "$target" ] || continue
  rm -f "$build/fuzz-$target.result"
  echo "fuzz.sh: $target for $seconds s"
  fuzz_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
status=0
for target in "${targets[@]}"; do
  [ -n "$target" ] || continue
  cat "$build/fuzz-$target.result"
  grep -q ': clean,' "$build/fuzz-$target.result" || status=1
done
exit $status
