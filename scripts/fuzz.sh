#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each for a bounded time (60 s, or
# the number of seconds given as the first argument), all at once, each on a copy of its seed
# corpus. Fails when a target crashes or finds a broken property; the input that did it is kept
# as build/fuzz/artifacts/<target>-crash-*, the target's output in build/fuzz/<target>.log.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build="$root/build/fuzz"
seconds="${1:-60}"
targets=(str_to_number float_to_str cp936_read cp936_write text_store_index utf8_read journal_read)

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo --log-level=WARNING
cmake --build "$build" -j"$jobs"

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-fuzz.XXXXXX")
kv_on_exit "rm -rf '$work'"
mkdir -p "$build/artifacts"
echo "Fuzzing ${#targets[@]} targets at once, each for $seconds s:"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  cp "$root/fuzz/corpus/$target/"* "$work/$target/"
  # The file conversions work in chunks of 32 Ki and 64 Ki units: let inputs reach beyond them.
  max_len=4096
  [[ $target == cp936_* || $target == text_store_index ]] && max_len=200000
  [[ $target == journal_read ]] && max_len=65536
  echo "  fuzz_$target: $seconds s, inputs up to $max_len bytes, log $build/$target.log"
  "$build/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/$target-" "$work/$target" >"$build/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!pids[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz_$target passed: $(grep -E '^Done [0-9]+ runs' "$build/$target.log" || echo 'done')"
  else
    echo "fuzz_$target FAILED (log: $build/$target.log):"
    tail -n 40 "$build/$target.log"
    status=1
  fi
done
exit $status
