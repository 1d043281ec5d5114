# Sourced by the scripts that install packages: apt-get commands that wait while another apt or
# dpkg holds the package system (unattended upgrades and software centres do, for minutes, on
# most desktops) instead of failing at once.

# How long to wait for the other package manager, in seconds, and how often to look again.
kv_apt_wait=600
kv_apt_retry=3
# Run as root, through sudo when the script is not.
kv_sudo=()
[[ $(id -u) -eq 0 ]] || kv_sudo=(sudo)

# apt-get waiting for the dpkg lock, which install and purge take. DEBIAN_FRONTEND passes sudo.
kv_apt_get() {
  "${kv_sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$kv_apt_wait" "$@"
}

# apt-get update takes the lock of the package lists, for which apt has no wait of its own: while
# another apt holds it, the update is tried again until kv_apt_wait has passed.
kv_apt_update() {
  local deadline=$((SECONDS + kv_apt_wait)) out told=
  until out=$(kv_apt_get update -qq 2>&1); do
    if [[ $out != *"Could not get lock"* ]] || ((SECONDS >= deadline)); then
      printf '%s\n' "$out" >&2
      return 1
    fi
    if [[ -z $told ]]; then
      echo "Another package manager is updating the package lists; waiting up to $kv_apt_wait s for it."
      told=1
    fi
    sleep "$kv_apt_retry"
  done
  [[ -z $out ]] || printf '%s\n' "$out"
}
