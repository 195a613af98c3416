#!/usr/bin/env bash
# Installs missing packages, builds, and runs every test through CTest.
# Usage: bash scripts/test.sh [--sanitize] [CTEST_ARGS...]
#   --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer Debug build in build-asan/
#   CTEST_ARGS   passed on to ctest, e.g. -R Preferences to run a subset
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=scripts/deps.sh
source "$FUSELAB_ROOT/scripts/deps.sh"
cd "$FUSELAB_ROOT"

build_dir=build
cmake_args=("${FUSELAB_DEFAULT_CMAKE_ARGS[@]}")
ctest_args=()
for arg in "$@"; do
    case "$arg" in
        --sanitize)
            build_dir=build-asan
            cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DFUSELAB_WERROR=ON -DFUSELAB_SANITIZE=ON)
            ;;
        -h | --help)
            sed -n '2,5p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
            exit 0
            ;;
        *) ctest_args+=("$arg") ;;
    esac
done

if [[ "$build_dir" == build-asan ]]; then
    # Stop at the first error with a stack trace. Exported before the build too, because test discovery
    # runs the instrumented test binary at build time. Caller's options come last so they win.
    export ASAN_OPTIONS="halt_on_error=1:print_stacktrace=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
fi

fuselab_install_deps
fuselab_configure "$build_dir" "${cmake_args[@]}"
fuselab_build "$build_dir"

# A hung test fails on its own instead of stalling the run; an empty test set is an error, not a pass.
exec ctest --test-dir "$build_dir" --output-on-failure -j"$(fuselab_jobs)" \
    --timeout "${FUSELAB_TEST_TIMEOUT:-300}" --no-tests=error "${ctest_args[@]}"
