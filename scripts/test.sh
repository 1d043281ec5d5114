#!/usr/bin/env bash
# Installs what is missing, builds Kelvora and runs every test with CTest, then the fuzz targets,
# the sanitizer builds and (as root) the package check. Every build tree is under build/; what
# the run writes to the temporary folder goes to a private one that is removed at the end.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bash "$root/scripts/deps.sh" --tests

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-test.XXXXXX")
# Like /tmp itself: some tests save as another user into folders made there.
chmod 1777 "$scratch"
kv_on_exit "rm -rf '$scratch'"
export TMPDIR="$scratch"
kv_runtime_dir

bash "$root/scripts/build.sh" --tests
cd "$root/build"
unset QT_QPA_PLATFORMTHEME
ctest --output-on-failure -j"$jobs"
bash "$root/scripts/wayland-check.sh"
bash "$root/scripts/openbox-check.sh"
bash "$root/scripts/fuzz.sh"
bash "$root/scripts/sanitize.sh"
bash "$root/scripts/tsan.sh"
bash "$root/scripts/package-check.sh"
