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

# The time in milliseconds, and a pause between tries; a test puts a clock of its own in their
# place. (bash's SECONDS ticks in whole seconds, so a wait measured by it can lose most of one.)
kv_apt_now_ms() {
  local now=${EPOCHREALTIME/[.,]/}
  echo $((now / 1000))
}
kv_apt_pause() {
  sleep "$kv_apt_retry"
}

# apt-get update takes the lock of the package lists, for which apt has no wait of its own: while
# another apt holds it, the update is tried again until kv_apt_wait has passed.
kv_apt_update() {
  local deadline out told=
  deadline=$(($(kv_apt_now_ms) + kv_apt_wait * 1000))
  until out=$(kv_apt_get update -qq 2>&1); do
    if [[ $out != *"Could not get lock"* ]] || (($(kv_apt_now_ms) >= deadline)); then
      printf '%s\n' "$out" >&2
      return 1
    fi
    if [[ -z $told ]]; then
      echo "Another package manager is updating the package lists; waiting up to $kv_apt_wait s for it."
      told=1
    fi
    kv_apt_pause
  done
  [[ -z $out ]] || printf '%s\n' "$out"
}
