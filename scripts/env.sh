# Sourced by the scripts: the cache of built dependencies and the build folders.
talvex_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
talvex_cache="${TALVEX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvex}"
talvex_engines_prefix() { cat "$talvex_cache/current-prefix"; }
# The Wayland protocol descriptions taken from Debian's wlroots source and, for ext data control,
# from Debian 13's wayland-protocols source (scripts/wayland-protocols). The folder's name holds
# both versions, so a folder made before either changed is made again.
talvex_wlroots_source=0.15.1-6
talvex_wayland_protocols_source=1.44-1
talvex_wayland_protocols_dir() {
  echo "$talvex_cache/wayland-protocols-wlroots-$talvex_wlroots_source-wp-$talvex_wayland_protocols_source"
}

# Ends the script `$1` when it was started through sudo: the build folders and the engines' cache
# would belong to root, and the program would start away from the user's session. Plain root (a
# CI machine) goes on.
talvex_refuse_sudo() {
  if [ "$(id -u)" = 0 ] && [ -n "${SUDO_USER:-}" ]; then
    echo "$1: run it as yourself, without sudo (it asks for sudo only to install packages)" >&2
    exit 1
  fi
}

# Ends the script `$1` when one of the folders it writes exists and is not the user's to write
# (what an earlier run through sudo left).
talvex_check_writable() {
  local script="$1" folder
  shift
  for folder in "$@"; do
    if [ -e "$folder" ] && [ ! -w "$folder" ]; then
      echo "$script: $folder belongs to $(stat -c %U "$folder"), not to you;" \
        "remove it with: sudo rm -rf '$folder'" >&2
      exit 1
    fi
  done
}
