#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
# in build/asan/ and runs it with CTest. Any finding ends its test with a report and fails.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build="$root/build/asan"

# Qt, fontconfig and ICU are not instrumented; the suppressions name only leaks inside them.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE=ON -DBUILD_TESTING=ON --log-level=WARNING
cmake --build "$build" -j"$jobs"
cd "$build"
unset QT_QPA_PLATFORMTHEME
kv_runtime_dir
ctest --output-on-failure -j"$jobs"
