#!/usr/bin/env bash
# Builds the libFuzzer programs (clang, AddressSanitizer + UndefinedBehaviorSanitizer) in build-fuzz/ and
# runs each on its seed corpus; fails when any of them finds a crash, a leak or a hang.
# Usage: bash scripts/fuzz.sh [SECONDS] [TARGET...]
#   SECONDS   how long each target runs (default 30)
#   TARGET    scene, timeline, postprocess, preferences, playscript, image, gltf, media (default: all)
# Targets run side by side, FUSELAB_FUZZ_JOBS at a time (default: one per core, at most all of them).
# FUSELAB_FUZZ_SEED fixes libFuzzer's random seed, so a run retraces the inputs of an earlier one with the
# same seed as far as its time allows (CI uses 1); unset, every run explores afresh.
# New inputs go to build-fuzz/corpus/TARGET, findings to build-fuzz/findings/TARGET, logs to build-fuzz/logs.
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=scripts/deps.sh
source "$FUSELAB_ROOT/scripts/deps.sh"
cd "$FUSELAB_ROOT"

all_targets=(scene timeline postprocess preferences playscript image gltf media)
seconds=30
targets=()
for arg in "$@"; do
    case "$arg" in
        -h | --help)
            sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
            exit 0
            ;;
        *[!0-9]*) targets+=("$arg") ;;
        *) seconds="$arg" ;;
    esac
done
((${#targets[@]} > 0)) || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
    [[ " ${all_targets[*]} " == *" $t "* ]] || fuselab_die "no fuzz target '$t' (have: ${all_targets[*]})"
done

# libFuzzer ships with clang's runtime libraries, not with the compiler package itself.
FUSELAB_DEBIAN_PACKAGES+=(clang-14 libclang-rt-14-dev)
fuselab_install_deps

build_dir="$FUSELAB_ROOT/build-fuzz"
fuselab_configure "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUSELAB_WERROR=ON -DCMAKE_CXX_COMPILER=clang++-14 \
    -DFUSELAB_FUZZ=ON -DFUSELAB_BUILD_TESTS=OFF -DFUSELAB_BUILD_BENCH=OFF
fuselab_build "$build_dir" "${targets[@]/#/fuselab_fuzz_}"

jobs="${FUSELAB_FUZZ_JOBS:-$(fuselab_jobs)}"
# The programs' scratch files (a preference store per input), in memory where possible; gone after the run.
scratch_base=/dev/shm
[[ -d "$scratch_base" && -w "$scratch_base" ]] || scratch_base="$build_dir"
export FUSELAB_FUZZ_SCRATCH="$scratch_base/fuselab-fuzz-run-$$"
mkdir -p "$FUSELAB_FUZZ_SCRATCH"
trap 'rm -rf "$FUSELAB_FUZZ_SCRATCH"' EXIT
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# run_one TARGET: one fuzzing session. The committed seeds are read, never written: new inputs go to the
# build folder's corpus, which later runs start from.
run_one() {
    local t="$1" work="$build_dir/corpus/$1" found="$build_dir/findings/$1"
    mkdir -p "$work" "$found" "$build_dir/logs"
    local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$found/")
    [[ -f "fuzz/$t.dict" ]] && args+=(-dict="fuzz/$t.dict")
    [[ -n "${FUSELAB_FUZZ_SEED:-}" ]] && args+=(-seed="$FUSELAB_FUZZ_SEED")
    local rc=0
    "$build_dir/fuzz/fuselab_fuzz_$t" "${args[@]}" "$work" "fuzz/corpus/$t" >"$build_dir/logs/$t.log" 2>&1 || rc=$?
    echo "$rc" >"$build_dir/logs/$t.rc"
}

fuselab_say "fuzzing ${targets[*]} for ${seconds}s each, $jobs at a time"
for t in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
    rm -f "$build_dir/logs/$t.rc"
    run_one "$t" &
done
wait
passed=0 failed=0
status=()
for t in "${targets[@]}"; do
    log="$build_dir/logs/$t.log"
    if [[ "$(cat "$build_dir/logs/$t.rc" 2>/dev/null)" == 0 ]]; then
        passed=$((passed + 1))
        result=ok
    else
        failed=$((failed + 1))
        result=FAILED
    fi
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
    # libFuzzer's last progress line: edges covered and the inputs it keeps ("corp: N/size").
    last="$(grep -a '^#[0-9].*cov: ' "$log" | tail -n 1 || true)"
    cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
    corpus="$(sed -n 's/.* corp: \([0-9]*\/[0-9]*[a-zA-Z]*\).*/\1/p' <<<"$last")"
    status+=("$(printf '%-12s %-6s %10s runs %7s/s  %6s edges  corpus %s' "$t" "$result" "${execs:-?}" "${rate:-?}" \
        "${cov:-?}" "${corpus:-?}")")
    if [[ "$result" == FAILED ]]; then
        printf '\n---- %s: the end of %s\n' "$t" "$log"
        tail -n 60 "$log"
        printf -- '---- findings kept in %s:\n' "$build_dir/findings/$t"
        ls "$build_dir/findings/$t"
    fi
done
printf '\n'
printf '%s\n' "${status[@]}"
printf 'fuzz: %d passed, %d failed\n' "$passed" "$failed"
((failed == 0))
