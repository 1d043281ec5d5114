#!/usr/bin/env bash
# Builds the Debian package, checks its desktop metadata, installs it and starts the installed
# program offscreen to prove that it runs. Needs root (it installs the package).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ $(id -u) -ne 0 ]]; then
  echo "package check skipped: installing the package needs root"
  exit 0
fi
appstreamcli validate --no-net "$root/packaging/org.kelvora.Kelvora.metainfo.xml"
desktop-file-validate "$root/packaging/org.kelvora.Kelvora.desktop"
cd "$root/build"
rm -f kelvora_*.deb
cpack -G DEB >/dev/null
deb=$(ls kelvora_*.deb)
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "./$deb" >/dev/null
test -x /usr/lib/kelvora/kelvora -o -x /usr/lib/x86_64-linux-gnu/kelvora/kelvora
test -f "$(dirname "$(readlink -f /usr/bin/kelvora)")/Kelvora.chm"
test -f /usr/share/applications/org.kelvora.Kelvora.desktop
test -f /usr/share/icons/hicolor/48x48/apps/kelvora.png
set +e
QT_QPA_PLATFORM=offscreen timeout 5 kelvora >/tmp/kelvora-installed.log 2>&1
rc=$?
set -e
if [[ $rc -ne 124 ]]; then
  echo "the installed program stopped by itself (exit $rc):"; cat /tmp/kelvora-installed.log
  exit 1
fi
echo "package check: $deb installed and the installed program runs"
