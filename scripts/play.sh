#!/usr/bin/env bash
# Installs missing packages, builds, and plays: the desktop game in a window when it is built and a
# display is there. Otherwise the real game plays headless, drawn offscreen on the software renderer:
# a first launch from the intro through the main menu into level 1 and its defusal
# (content/scripts/first_launch.play), leaving a picture of each step and naming them at the end.
# Usage: bash scripts/play.sh [--pictures DIR] [ARGS...]
#   With the desktop game, ARGS go to it unchanged. Headless, ARGS ending in .play replace the first
#   launch, and the other ARGS (e.g. --data-dir DIR, --fps N, --size WxH) go to fuselab-sim.
#   --pictures DIR: where the headless run's pictures go (default: build/play-pictures, emptied first).
#   Headless without --data-dir, the game keeps its store and log in build/play-data, fresh every run.
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=scripts/deps.sh
source "$FUSELAB_ROOT/scripts/deps.sh"
# No cd to the repo root: relative paths in ARGS stay relative to where the player stands. Every path
# below is absolute instead.

build_dir="$FUSELAB_ROOT/build"

# A path as seen from where the player stands, made absolute: the headless run works in the pictures
# folder, where screenshots land.
absolute() {
    if [[ "$1" == /* ]]; then printf '%s\n' "$1"; else printf '%s\n' "$PWD/$1"; fi
}

pictures=""
args=()
while (($# > 0)); do
    case "$1" in
    --pictures)
        (($# >= 2)) || fuselab_die "--pictures needs a folder"
        pictures="$(absolute "$2")"
        shift 2
        ;;
    --pictures=*)
        pictures="$(absolute "${1#--pictures=}")"
        shift
        ;;
    *)
        args+=("$1")
        shift
        ;;
    esac
done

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
headless="so this plays the game headless instead, drawn offscreen"
if [[ -n "$game" ]]; then
    if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" || -n "${SDL_VIDEODRIVER:-}" ]]; then
        # Exit status 3: the window could not open (the game said why); anything else is the game's own.
        rc=0
        "$game" "${args[@]}" || rc=$?
        if ((rc != 3)); then
            exit "$rc"
        fi
        fuselab_say "the game window could not open, $headless."
    else
        fuselab_say "no display (DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER are unset), $headless."
    fi
else
    fuselab_say "this build has no desktop game, $headless."
fi

sim="$build_dir/apps/fuselab-sim"
options=(--render)
scripts=()
own_data=1
expect_value=""
for arg in "${args[@]}"; do
    if [[ -n "$expect_value" ]]; then
        options+=("$(absolute "$arg")")
        expect_value=""
    elif [[ "$arg" == *.play ]]; then
        scripts+=("$(absolute "$arg")")
    elif [[ "$arg" == --data-dir || "$arg" == --content ]]; then
        # Their folder follows as the next word.
        options+=("$arg")
        expect_value=1
    elif [[ "$arg" == --data-dir=* || "$arg" == --content=* ]]; then
        options+=("${arg%%=*}=$(absolute "${arg#*=}")")
    elif [[ "$arg" != --render ]]; then
        options+=("$arg")
    fi
    if [[ "$arg" == --data-dir || "$arg" == --data-dir=* ]]; then
        own_data=0
    fi
done
what="the play scripts ${scripts[*]:-}"
if ((${#scripts[@]} == 0)); then
    scripts=("$FUSELAB_ROOT/content/scripts/first_launch.play")
    what="a first launch: the intro, the benchmark, the main menu, Play, the training skipped, and level 1 defused (a minute or so on the software renderer)"
fi
if [[ -z "$pictures" ]]; then
    pictures="$build_dir/play-pictures"
    mkdir -p "$pictures"
    find "$pictures" -maxdepth 1 -type f -name '*.png' -delete
fi
mkdir -p "$pictures"
if ((own_data)); then
    data="$build_dir/play-data"
    rm -rf "$data"
    options+=(--data-dir "$data")
fi

fuselab_say "playing $what."
# Pictures of this run are the ones newer than this mark.
mark="$(mktemp)"
trap 'rm -f "$mark"' EXIT
status=0
(cd "$pictures" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$sim" "${options[@]}" "${scripts[@]}") ||
    status=$?

case "$status" in
0) fuselab_say "played headless: every check passed." ;;
1) fuselab_say "played headless: some checks failed (see above)." ;;
*) fuselab_say "the headless run stopped with status $status (see above)." ;;
esac
if ((own_data)); then
    fuselab_say "the game's store and log: $data"
fi
mapfile -t taken < <(find "$pictures" -type f -name '*.png' -newer "$mark" | sort)
if ((${#taken[@]} == 0)); then
    fuselab_say "no pictures were taken (in $pictures)."
else
    fuselab_say "pictures taken (${#taken[@]}), in $pictures:"
    printf '  %s\n' "${taken[@]}"
fi
exit "$status"
