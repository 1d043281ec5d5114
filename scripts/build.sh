#!/usr/bin/env bash
# Configures and builds Kelvora (Release) in build/: the program and its help file beside it,
# or with --tests everything, the test programs included. Both use the same tree; switching
# between them only re-runs the configuration. CMake prints its warnings, nothing else.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
case ${1:-} in
  --tests) testing=ON; targets=() ;;
  "") testing=OFF; targets=(--target kelvora kelvora_help) ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING="$testing" --log-level=WARNING
cmake --build "$root/build" -j"$jobs" "${targets[@]}"
