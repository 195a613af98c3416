# Shared helpers for the scripts in this folder. Sourced, never run on its own.
# shellcheck shell=bash

# Absolute repo root, so every script works from any current directory.
FUSELAB_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The default build's options. play.sh and test.sh share the `build` folder, so they must agree on
# these, or each would reconfigure and rebuild everything the other built.
# shellcheck disable=SC2034 # used by the scripts that source this file
FUSELAB_DEFAULT_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUSELAB_WERROR=ON)

fuselab_say() { printf 'fuselab: %s\n' "$*"; }
fuselab_die() { printf 'fuselab: %s\n' "$*" >&2; exit 1; }

# Use every core; fall back to 2 where nproc is missing.
fuselab_jobs() { nproc 2>/dev/null || echo 2; }

# fuselab_configure DIR [CMAKE_ARGS...]: configure the repo into DIR with Ninja.
fuselab_configure() {
    local dir="$1"
    shift
    cmake -S "$FUSELAB_ROOT" -B "$dir" -G Ninja "$@"
}

# fuselab_build DIR [TARGET...]: build the named targets in DIR, or all of them when none are named.
fuselab_build() {
    local dir="$1"
    shift
    local targets=()
    if (($# > 0)); then
        targets=(--target "$@")
    fi
    cmake --build "$dir" --parallel "$(fuselab_jobs)" "${targets[@]}"
}

# fuselab_has_target DIR NAME: true if the configured build in DIR defines target NAME.
fuselab_has_target() {
    ninja -C "$1" -t targets all 2>/dev/null | grep -q "^$2: "
}
