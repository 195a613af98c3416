#!/usr/bin/env bash
# Installs missing packages, builds, and plays: the desktop game when it is built and a display is
# there, else the headless runner on the demo, so its log shows on screen.
# Usage: bash scripts/play.sh [ARGS...]
#   With the desktop game, ARGS go to it unchanged. With the headless demo, ARGS ending in .play
#   replace the demo script, and the other ARGS (e.g. --data-dir DIR, --fps N) go to both runs.
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=scripts/deps.sh
source "$FUSELAB_ROOT/scripts/deps.sh"
# No cd to the repo root: relative paths in ARGS stay relative to where the player stands. Every path
# below is absolute instead.

build_dir="$FUSELAB_ROOT/build"

fuselab_install_deps
fuselab_configure "$build_dir" "${FUSELAB_DEFAULT_CMAKE_ARGS[@]}"
# Build only what plays, not the tests; the desktop game only once it exists as a target.
targets=(fuselab-sim)
game=""
if fuselab_has_target "$build_dir" fuselab; then
    targets+=(fuselab)
fi
fuselab_build "$build_dir" "${targets[@]}"
# Look for the binary only while the target exists, so a stale one left in the build is never run.
if ((${#targets[@]} > 1)); then
    game="$(find "$build_dir" -maxdepth 3 -type f -name fuselab -perm -u+x -print -quit)"
fi
if [[ -n "$game" ]]; then
    if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" || -n "${SDL_VIDEODRIVER:-}" ]]; then
        # Exit status 3: the window could not open (the game said why); anything else is the game's own.
        rc=0
        "$game" "$@" || rc=$?
        if ((rc != 3)); then
            exit "$rc"
        fi
        fuselab_say "the game window could not open, so this runs the headless demo instead."
    else
        fuselab_say "no display (DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER are unset), so this runs the headless demo instead."
    fi
else
    fuselab_say "this build has no desktop game, so this runs the headless demo instead."
fi

sim="$build_dir/apps/fuselab-sim"
options=()
scripts=()
for arg in "$@"; do
    if [[ "$arg" == *.play ]]; then
        scripts+=("$arg")
    else
        options+=("$arg")
    fi
done
if ((${#scripts[@]} == 0)); then
    scripts=("$FUSELAB_ROOT/content/scripts/demo.play")
fi

# Run both even if the first fails, so the whole demo shows; exit with the first failure's code.
status=0
"$sim" "${options[@]}" --scene Demo --seconds 5 || status=$?
rc=0
"$sim" "${options[@]}" "${scripts[@]}" || rc=$?
if ((status == 0)); then
    status=$rc
fi
exit "$status"
