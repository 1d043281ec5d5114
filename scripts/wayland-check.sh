#!/usr/bin/env bash
# Runs the real windows on a Wayland compositor, as Debian's desktops start their sessions:
# a private headless weston, the wayland_check program on it, then weston stopped and its files
# removed. Needs weston and qt6-wayland (scripts/deps.sh installs them); installs nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

for need in weston; do
  command -v "$need" >/dev/null || { echo "wayland-check: $need is not installed" >&2; exit 1; }
done

# The test programs are built whatever the tree was last configured for (scripts/build.sh
# without --tests, as scripts/run.sh calls it, leaves them out).
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"${KV_JOBS:-$(nproc)}" --target wayland_check

runtime=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-wayland-XXXXXX")
chmod 0700 "$runtime"
socket="kelvora-wayland-$$"
weston_pid=
cleanup() {
  if [[ -n "$weston_pid" ]] && kill -0 "$weston_pid" 2>/dev/null; then
    kill "$weston_pid"
    wait "$weston_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT

XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket="$socket" \
  --idle-time=0 --log="$runtime/weston.log" &
weston_pid=$!
for _ in $(seq 100); do
  [[ -S "$runtime/$socket" ]] && break
  kill -0 "$weston_pid" 2>/dev/null || { cat "$runtime/weston.log" >&2; echo "wayland-check: weston did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -S "$runtime/$socket" ]] || { echo "wayland-check: no socket $socket from weston" >&2; exit 1; }

status=0
env -u QT_QPA_PLATFORMTHEME -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
  QT_QPA_PLATFORM=wayland "$build/tests/wayland_check" || status=$?
if [[ $status -ne 0 ]]; then
  echo "wayland-check: failed; the compositor's log:" >&2
  cat "$runtime/weston.log" >&2
fi
exit $status
