#!/usr/bin/env bash
# Runs the real windows under a window manager that frames them, as most X11 desktops do: a
# private Xvfb display with openbox, the openbox_check program on it, then both stopped; once on
# a large screen and once on a laptop screen at 150 %.
# Needs xvfb, openbox, xprop and xwininfo (x11-utils); installs nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

for need in Xvfb openbox xprop xwininfo; do
  command -v "$need" >/dev/null || { echo "openbox-check: $need is not installed" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"${KV_JOBS:-$(nproc)}" --target openbox_check

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-openbox-XXXXXX")
xvfb_pid=
openbox_pid=
stop_display() {
  for pid in $openbox_pid $xvfb_pid; do
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid"
      wait "$pid" 2>/dev/null || true
    fi
  done
  openbox_pid=
  xvfb_pid=
}
cleanup() {
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT

# Runs openbox_check on a display of the given size, with the given variables set.
run_on() {
  local size=$1 number
  shift
  # Xvfb picks a free display and writes its number to the pipe once it accepts clients.
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 10 number <&3 || { cat "$work/xvfb.log" >&2; echo "openbox-check: Xvfb did not start" >&2; exit 1; }
  exec 3<&-
  DISPLAY=":$number" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  openbox_pid=$!
  sleep 1
  kill -0 "$openbox_pid" 2>/dev/null || { cat "$work/openbox.log" >&2; echo "openbox-check: openbox did not start" >&2; exit 1; }
  env -u QT_QPA_PLATFORMTHEME -u WAYLAND_DISPLAY DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@" "$build/tests/openbox_check" || status=1
  stop_display
}

status=0
run_on 1920x1080
# Laptop screens at 150 %, on which the largest dialogs do not fit once framed.
run_on 1366x768 QT_SCALE_FACTOR=1.5
run_on 1280x720 QT_SCALE_FACTOR=1.5
# The GTK platform theme, whose open and save dialogs are GTK's own windows (their titles read
# with xprop); GTK's settings kept in memory, as there is no session bus.
run_on 1920x1080 QT_QPA_PLATFORMTHEME=gtk3 KV_CHECK_GTK=1 GSETTINGS_BACKEND=memory GTEST_FILTER='*Gtk*'
exit $status
