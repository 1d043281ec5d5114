#!/usr/bin/env bash
# Installs what is missing, builds Kelvora and starts it. Without a display it runs the program
# on a virtual display for a few seconds and writes a screenshot of the main window instead.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
deps_args=()
[[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] || deps_args=(--virtual-display)
bash "$root/scripts/deps.sh" "${deps_args[@]}"
bash "$root/scripts/build.sh"
exe="$root/build/kelvora"
kv_runtime_dir
if ((${#deps_args[@]} == 0)); then
  "$exe"
  exit
fi
shot="$root/build/kelvora-screenshot.png"
echo "No display found: starting Kelvora on a virtual display (Xvfb) to take a screenshot."
unset QT_QPA_PLATFORMTHEME
xvfb-run -a -s "-screen 0 1280x800x24" bash -c "
  QT_QPA_PLATFORM=xcb '$exe' & pid=\$!
  sleep 4
  import -window root '$shot'
  kill \$pid
  wait \$pid 2>/dev/null || true"
echo "Screenshot of the main window written to $shot"
