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
