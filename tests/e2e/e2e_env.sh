# Sourced by the end-to-end scripts: makes the run's temporary directory
# $root (removed on exit) and points every place the program may write to
# outside its working directory into it, so that a run leaves nothing in the
# checkout or in the user's home directory.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export DRAV_AUDIT_DIR="$root"
export DRAV_PROJECT="$root/projects.txt"
export HOME="$root/home"
export XDG_DATA_HOME="$root/home/data"
export XDG_CONFIG_HOME="$root/home/config"
export XDG_CACHE_HOME="$root/home/cache"
export XDG_RUNTIME_DIR="$root/home/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset TEKO_DBGLEVEL DRAV_SIM_FAULT
