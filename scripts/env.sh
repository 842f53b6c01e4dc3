# Sourced by the scripts: the cache of built dependencies and the build folders.
talvex_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
talvex_cache="${TALVEX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/talvex}"
talvex_engines_prefix() { cat "$talvex_cache/current-prefix"; }
