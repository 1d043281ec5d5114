#!/usr/bin/env bash
# Builds the Debian package, checks its desktop metadata, installs it and starts the installed
# program offscreen to prove that it runs. Needs root (it installs the package). Afterwards it
# removes what it installed: the package, unless it was installed before, and any package that
# came with it. While another apt or dpkg holds the package system it waits (scripts/apt.sh).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$root/scripts/apt.sh"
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

installed() { dpkg-query -W -f='${db:Status-Status} ${Package}\n' | awk '$1 == "installed" { print $2 }' | sort; }
before=$(mktemp "${TMPDIR:-/tmp}/kelvora-packages.XXXXXX")
kv_on_exit "rm -f '$before'"
installed >"$before"
remove_new_packages() {
  local new
  new=$(installed | comm -13 "$before" -)
  if [[ -n $new ]]; then
    echo "package check: removing what it installed: $(echo $new)"
    kv_apt_get purge -y -qq $new >/dev/null
  fi
}
kv_on_exit remove_new_packages
kv_apt_get install -y -qq --no-install-recommends "./$deb" >/dev/null

test -x /usr/lib/kelvora/kelvora -o -x /usr/lib/x86_64-linux-gnu/kelvora/kelvora
test -f "$(dirname "$(readlink -f /usr/bin/kelvora)")/Kelvora.chm"
test -f /usr/share/applications/org.kelvora.Kelvora.desktop
test -f /usr/share/icons/hicolor/48x48/apps/kelvora.png
kv_runtime_dir
log=$(mktemp "${TMPDIR:-/tmp}/kelvora-installed.XXXXXX")
kv_on_exit "rm -f '$log'"
set +e
QT_QPA_PLATFORM=offscreen timeout 5 kelvora >"$log" 2>&1
rc=$?
set -e
if [[ $rc -ne 124 ]]; then
  echo "the installed program stopped by itself (exit $rc):"; cat "$log"
  exit 1
fi
echo "package check: $deb installed and the installed program runs"
