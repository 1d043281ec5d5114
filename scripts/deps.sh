#!/usr/bin/env bash
# Installs the Debian 12 packages Kelvora needs to build, run and test (as root, or via sudo).
set -euo pipefail
packages=(build-essential cmake pkg-config qt6-base-dev libicu-dev libjpeg62-turbo-dev libcups2-dev
          libgtest-dev fonts-noto-cjk fonts-dejavu-core fp-utils xvfb xauth imagemagick poppler-utils
          appstream desktop-file-utils cups clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
