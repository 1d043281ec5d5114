#!/usr/bin/env bash
# Installs what is missing, builds Kelvora and runs every test with CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh"
cd "$root/build"
unset QT_QPA_PLATFORMTHEME
ctest --output-on-failure -j"$(nproc)"
bash "$root/scripts/wayland-check.sh"
bash "$root/scripts/fuzz.sh"
bash "$root/scripts/sanitize.sh"
bash "$root/scripts/package-check.sh"
