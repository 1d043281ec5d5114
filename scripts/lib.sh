# Sourced by the other scripts: the repository root, the number of parallel jobs, clean-up on
# exit and a private runtime folder for Qt.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# KV_JOBS caps the parallel compile and test jobs on a shared machine.
jobs=${KV_JOBS:-$(nproc)}

kv_cleanup=()
# Runs the given command when the script ends, however it ends; later ones run first.
kv_on_exit() {
  kv_cleanup=("$1" "${kv_cleanup[@]}")
  trap 'for kv_c in "${kv_cleanup[@]}"; do eval "$kv_c"; done' EXIT
}

# Qt warns at start-up when XDG_RUNTIME_DIR is unset (root shells, containers, CI): give the
# program a private one (mktemp -d makes it 0700, as Qt requires) and remove it at the end.
kv_runtime_dir() {
  [[ -n "${XDG_RUNTIME_DIR:-}" ]] && return 0
  XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-runtime.XXXXXX")
  export XDG_RUNTIME_DIR
  kv_on_exit "rm -rf '$XDG_RUNTIME_DIR'"
}
