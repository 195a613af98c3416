#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those missing. Run it directly, or source it
# and call fuselab_install_deps (play.sh and test.sh do).
set -euo pipefail

# The one list of Debian packages. Add new ones here (one per line) when the project needs them.
FUSELAB_DEBIAN_PACKAGES=(
    build-essential
    cmake
    ninja-build
    pkg-config
    nlohmann-json3-dev
    libfmt-dev
    libcli11-dev
    libglm-dev
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    libbullet-dev
    libtinygltf-dev
    libavformat-dev
    libavcodec-dev
    libavutil-dev
    libswscale-dev
    libsdl2-dev
    libsdl2-mixer-dev
    libvorbis-dev
    libfreetype-dev
    libstb-dev
    fonts-dejavu-core
    libgl1-mesa-dri
    libegl1
    libgles-dev
    libegl-dev
)

# Prints the packages from the list that dpkg does not report as installed, one per line.
fuselab_missing_deps() {
    local pkg status
    for pkg in "${FUSELAB_DEBIAN_PACKAGES[@]}"; do
        # dpkg-query fails for a package it has never heard of; that counts as missing too.
        status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
        # "install ok installed" or "hold ok installed"; "half-installed" and "config-files" are not.
        if [[ "$status" != *" installed" ]]; then
            printf '%s\n' "$pkg"
        fi
    done
}

fuselab_install_deps() {
    # Escape hatch for machines whose libraries come from somewhere other than Debian's packages.
    if [[ "${FUSELAB_SKIP_DEPS:-0}" == 1 ]]; then
        return 0
    fi
    if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
        printf 'fuselab: this is not a Debian system; install these packages (or their equivalents) yourself, then run again with FUSELAB_SKIP_DEPS=1: %s\n' \
            "${FUSELAB_DEBIAN_PACKAGES[*]}" >&2
        exit 1
    fi

    local missing=()
    mapfile -t missing < <(fuselab_missing_deps)
    if ((${#missing[@]} == 0)); then
        return 0
    fi

    # Root installs directly; otherwise sudo without a password prompt, or with one only when someone
    # is at a terminal to answer it. `env` carries DEBIAN_FRONTEND past sudo's environment reset.
    local run=()
    if ((EUID == 0)); then
        run=(env DEBIAN_FRONTEND=noninteractive)
    elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        run=(sudo -n env DEBIAN_FRONTEND=noninteractive)
    elif command -v sudo >/dev/null 2>&1 && [[ -t 0 ]]; then
        run=(sudo env DEBIAN_FRONTEND=noninteractive)
    else
        printf 'fuselab: missing Debian packages: %s. Install them as root with: apt-get update && apt-get install -y --no-install-recommends %s\n' \
            "${missing[*]}" "${missing[*]}" >&2
        exit 1
    fi

    printf 'fuselab: installing missing Debian packages: %s\n' "${missing[*]}"
    "${run[@]}" apt-get update
    "${run[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# Run directly (not sourced): do the install.
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    fuselab_install_deps
fi
