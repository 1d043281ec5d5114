#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing (as root, or via sudo): those Kelvora needs to
# build and run, and with
#   --virtual-display  those that run it on a virtual display for a screenshot (scripts/run.sh)
#   --tests            those the tests, the fuzz targets, the sanitizer build and the package
#                      check need as well
# While another apt or dpkg holds the package system it waits (scripts/apt.sh).
set -euo pipefail
source "$(dirname "$0")/apt.sh"
program=(build-essential cmake pkg-config qt6-base-dev libicu-dev libjpeg62-turbo-dev libcups2-dev
         fp-utils fonts-noto-cjk fonts-dejavu-core qt6-translations-l10n qt6-wayland xchm xdg-utils)
virtual_display=(xvfb xauth imagemagick)
tests=(libgtest-dev clang libclang-rt-14-dev cups poppler-utils appstream desktop-file-utils
       imagemagick weston)
# GTK desktops (GNOME, Xfce, MATE) tell Qt their interface font and its size through this theme.
program+=(qt6-gtk-platformtheme)
tests+=(xvfb openbox x11-utils)  # scripts/openbox-check.sh: the windows under a framing window manager
tests+=(libtsan2)  # scripts/tsan.sh: gcc's ThreadSanitizer runtime
tests+=(qt6-base-private-dev)  # the text view test switches the platform's accessibility on
tests+=(btrfs-progs xfsprogs)  # the full-disk saves on btrfs and xfs loop devices
packages=("${program[@]}")
for arg in "$@"; do
  case $arg in
    --virtual-display) packages+=("${virtual_display[@]}") ;;
    --tests) packages+=("${tests[@]}") ;;
    *) echo "usage: $0 [--virtual-display] [--tests]" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  echo "Installing: ${missing[*]}"
  kv_apt_update
  kv_apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
