#!/usr/bin/env bash
# Builds the game and its benchmarks, runs every one, and prints one table: each figure beside its
# anchor, measured in the same run, as a ratio.
# Usage: bash scripts/bench.sh [BENCHMARK_ARGS...]
#   BENCHMARK_ARGS   passed on to build/bench/fuselab_bench, e.g. --benchmark_filter=Tap
#   FUSELAB_BENCH_BUILD=DIR   build folder (default: build, shared with play.sh and test.sh)
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=scripts/deps.sh
source "$FUSELAB_ROOT/scripts/deps.sh"
cd "$FUSELAB_ROOT"

case "${1:-}" in
    -h | --help)
        sed -n '2,6p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
esac

build_dir="${FUSELAB_BENCH_BUILD:-build}"
out="$build_dir/bench-results"

fuselab_install_deps
fuselab_configure "$build_dir" "${FUSELAB_DEFAULT_CMAKE_ARGS[@]}"
fuselab_build "$build_dir" fuselab fuselab-sim fuselab_bench fuselab_render_bench fuselab_bench_table
mkdir -p "$out"

# No window, no sound card: the render bench draws into a hidden offscreen window with Mesa on two
# threads, as the figures' targets assume.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export LP_NUM_THREADS=2

fuselab_say "engine and game benchmarks (log: $out/core.log)"
"$build_dir/bench/fuselab_bench" --benchmark_out="$out/core.json" --benchmark_out_format=json "$@" >"$out/core.log" 2>&1

fuselab_say "render benchmarks, levels and training, as lit and with a casting sun (log: $out/render.log)"
"$build_dir/bench/fuselab_render_bench" '--benchmark_filter=^render/(Level_[0-9]+|Training)/' \
    --benchmark_out="$out/render.json" --benchmark_out_format=json >"$out/render.log" 2>&1
# Again as a player's window draws: the views' resolution follows the GPU time (the game's own lighting
# only; the full-resolution run above also draws the heavier case of a casting sun).
fuselab_say "render benchmarks with dynamic resolution (log: $out/render-dynamic.log)"
"$build_dir/bench/fuselab_render_bench" --dynamic-resolution '--benchmark_filter=^render/(Level_[0-9]+|Training)/tier[0-9]/real_time' \
    --benchmark_out="$out/render-dynamic.json" --benchmark_out_format=json >"$out/render-dynamic.log" 2>&1

table="$build_dir/bench/fuselab_bench_table"
fuselab_say "a playthrough of every scene, headless and drawn (logs: $out/playthrough-*.log)"
# A failed check in the playthrough is the game's to fix, not a reason to drop the table.
"$table" --peak-rss "$out/rss-headless" -- "$build_dir/apps/fuselab-sim" bench/playthrough.play \
    >"$out/playthrough-headless.log" 2>&1 || fuselab_say "the headless playthrough failed: see its log"
"$table" --peak-rss "$out/rss-drawn" -- "$build_dir/apps/fuselab-sim" --render bench/playthrough.play \
    >"$out/playthrough-drawn.log" 2>&1 || fuselab_say "the drawn playthrough failed: see its log"

# A launch to the splash's first frame, best of several: with Mesa's shader cache as a player's machine
# has it after the first launch, and without it, as on the very first launch.
fuselab_say "start to the first frame, warm and cold shader cache"
start_data="$out/start-data"
rm -rf "$start_data"
start_game=("$build_dir/apps/fuselab" --print-first-frame --frames 1 --data-dir "$start_data")
"$table" --first-frame "$out/start-warm" 7 -- "${start_game[@]}" || echo 0 >"$out/start-warm"
MESA_SHADER_CACHE_DISABLE=true "$table" --first-frame "$out/start-cold" 7 -- "${start_game[@]}" || echo 0 >"$out/start-cold"

# As shipped: without the debug information a RelWithDebInfo build carries; the video module counts
# with the binary.
strip -o "$out/fuselab.stripped" "$build_dir/apps/fuselab"
binary_bytes=$(stat -c %s "$out/fuselab.stripped")
sizes=(--size "fuselab binary, stripped=$binary_bytes")
if [[ -f "$build_dir/apps/libfuselab_video.so" ]]; then
    strip -o "$out/libfuselab_video.stripped" "$build_dir/apps/libfuselab_video.so"
    sizes+=(--size "video module, stripped=$(stat -c %s "$out/libfuselab_video.stripped")")
fi
content_bytes=$(du -sb content | cut -f1)
sizes+=(--size "content/=$content_bytes")

echo
"$table" --core "$out/core.json" --render "$out/render.json" --render-dynamic "$out/render-dynamic.json" \
    --rss "playthrough, headless=$(cat "$out/rss-headless")" --rss "playthrough, drawn=$(cat "$out/rss-drawn")" \
    --start "warm shader cache=$(cat "$out/start-warm")" --start "cold shader cache=$(cat "$out/start-cold")" \
    "${sizes[@]}" | tee "$out/table.txt"
echo "measured at $(git rev-parse --short HEAD 2>/dev/null || echo '?')$(git diff --quiet HEAD 2>/dev/null || echo ' with uncommitted changes')"
