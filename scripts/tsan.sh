#!/usr/bin/env bash
# Builds the tests whose code starts worker threads (reading, a large file in ranges too; saving
# and its encoding on several threads; the journal's writer; snapshots of a text read on other
# threads) with ThreadSanitizer in build/tsan/ and runs them with CTest. Any data race ends its test with a report and fails it; the suppressions
# (scripts/tsan-suppressions.txt) name only races inside Qt, which is not instrumented.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build="$root/build/tsan"
tests=(text_snapshot_test text_store_test save_test textfile_test record_load_test record_test
       record_journal_test journal_writer_test textgen_test worker_race_test text_ranges_test
       snapshot_encoder_test)

# Some tests fork a child that goes on as the program (killed at a random moment, or under a
# memory limit): die_after_fork=0 lets it start threads. The tests that put a memory limit on a
# child skip themselves here, as ThreadSanitizer's shadow memory would not fit under it.
export TSAN_OPTIONS="suppressions=$root/scripts/tsan-suppressions.txt:halt_on_error=1:exitcode=66:second_deadlock_stack=1:die_after_fork=0"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TSAN=ON -DBUILD_TESTING=ON --log-level=WARNING
cmake --build "$build" -j"$jobs" --target "${tests[@]}"
cd "$build"
unset QT_QPA_PLATFORMTHEME
kv_runtime_dir
pattern=$(IFS='|'; echo "^(${tests[*]})\$")
ctest --output-on-failure -j"$jobs" -R "$pattern"
