#!/usr/bin/env bash
# The WebAssembly + WebGL 2 build, in stages. Usage: bash scripts/web.sh STAGE
#   deps         installs the web toolchain and builds the game's libraries for it into the cache
#   check-deps   compiles a small program per library against the cache and runs each under node
#   build        the game itself (not built yet)
#   serve        serves the built game to a browser (not built yet)
# The cache is build-web-deps/ at the repo root, or $FUSELAB_WEB_CACHE; its libraries install into
# CACHE/prefix (include, lib, lib/pkgconfig, lib/cmake). $FUSELAB_WEB_JOBS sets the build jobs (3).
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=scripts/deps.sh
source "$FUSELAB_ROOT/scripts/deps.sh"
# shellcheck source=scripts/web/apt-sources.sh
source "$FUSELAB_ROOT/scripts/web/apt-sources.sh"
# shellcheck source=scripts/web/libs.sh
source "$FUSELAB_ROOT/scripts/web/libs.sh"

# The web build's own Debian packages, kept apart from the desktop's list: the desktop never needs them.
FUSELAB_WEB_DEBIAN_PACKAGES=(
    emscripten
    dpkg-dev
    xz-utils
    cmake
    ninja-build
    make
    pkg-config
)

# Absolute: the builds run from their own folders, and FFmpeg's configure wants an absolute prefix.
FUSELAB_WEB_CACHE="$(realpath -m "${FUSELAB_WEB_CACHE:-$FUSELAB_ROOT/build-web-deps}")"
FUSELAB_WEB_JOBS="${FUSELAB_WEB_JOBS:-3}"
# Debian's emscripten runs its JavaScript tools with Debian's node modules.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# Seconds since the epoch with milliseconds, for the step timings.
fuselab_web_now() { date +%s.%N; }
fuselab_web_took() { awk -v a="$1" -v b="$(fuselab_web_now)" 'BEGIN { printf "%.1f s", b - a }'; }

fuselab_web_install_tools() {
    # deps.sh installs whatever its list holds; handing it the web list here (bash's dynamic scope)
    # keeps one install path without adding the web tools to the desktop's list.
    local -a FUSELAB_DEBIAN_PACKAGES=("${FUSELAB_WEB_DEBIAN_PACKAGES[@]}")
    fuselab_install_deps
    command -v emcc >/dev/null 2>&1 || fuselab_die "web: emcc is not on PATH after installing emscripten"
}

stage_deps() {
    local t0 t
    t0="$(fuselab_web_now)"
    t="$t0"
    fuselab_web_install_tools
    fuselab_say "web: toolchain ready: $(emcc --version | head -n 1) ($(fuselab_web_took "$t"))"

    t="$(fuselab_web_now)"
    mkdir -p "$FUSELAB_WEB_CACHE"
    fuselab_web_apt_setup "$FUSELAB_WEB_CACHE/apt"
    fuselab_say "web: Debian source lists ready ($(fuselab_web_took "$t"))"

    local name
    for name in "${FUSELAB_WEB_LIBS[@]}"; do
        fuselab_web_lib "$name"
    done
    fuselab_say "web: all libraries in $FUSELAB_WEB_CACHE/prefix ($(du -sh "$FUSELAB_WEB_CACHE/prefix" | cut -f1); whole cache $(du -sh "$FUSELAB_WEB_CACHE" | cut -f1); $(fuselab_web_took "$t0"))"
}

stage_check_deps() {
    command -v em++ >/dev/null 2>&1 || fuselab_die "web: em++ is missing; run: bash scripts/web.sh deps"
    # shellcheck source=scripts/web/check.sh
    source "$FUSELAB_ROOT/scripts/web/check.sh"
    fuselab_web_check_all
}

stage_not_yet() {
    fuselab_die "web: the '$1' stage is not built yet; 'deps' and 'check-deps' are"
}

usage() { sed -n '2,8p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; }

case "${1:-}" in
    deps) stage_deps ;;
    check-deps) stage_check_deps ;;
    build | serve) stage_not_yet "$1" ;;
    -h | --help) usage ;;
    *)
        usage >&2
        exit 2
        ;;
esac
