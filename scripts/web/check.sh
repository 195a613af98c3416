# `web.sh check-deps`: one small program per library, compiled with emscripten against the cache and run
# under node. A maintainer's check that the cache is usable, not one of the game's tests.
# Sourced by scripts/web.sh.
# shellcheck shell=bash

# fuselab_web_check NAME SOURCE [EMCC_ARGS...]: compiles scripts/web/check/SOURCE into CACHE/check, runs
# it, and passes when it exits 0 with "OK" as its last line.
fuselab_web_check() {
    local name="$1" source="$FUSELAB_ROOT/scripts/web/check/$2" out="$FUSELAB_WEB_CACHE/check/$1" t output
    shift 2
    local compiler=emcc
    [[ "$source" == *.cpp ]] && compiler=em++
    mkdir -p "$out"
    t="$(fuselab_web_now)"
    # The libraries' headers as system headers, as the game includes them: their own warnings are theirs.
    if ! nice -n 19 "$compiler" -O2 -Werror -Wall "$source" -isystem "$FUSELAB_WEB_PREFIX/include" "$@" \
        -o "$out/$name.js" >"$out/compile.log" 2>&1; then
        cat "$out/compile.log" >&2
        fuselab_say "web: check $name: FAILED to compile"
        return 1
    fi
    local built
    built="$(fuselab_web_took "$t")"
    t="$(fuselab_web_now)"
    local status=0
    output="$(cd "$out" && node --no-experimental-fetch "$name.js" 2>&1)" || status=$?
    printf '%s\n' "$output" | sed 's/^/    /'
    if ((status != 0)) || [[ "${output##*$'\n'}" != OK ]]; then
        fuselab_say "web: check $name: FAILED (exit status $status)"
        return 1
    fi
    fuselab_say "web: check $name: passed (compiled in $built, ran in $(fuselab_web_took "$t"))"
}

fuselab_web_check_all() {
    FUSELAB_WEB_PREFIX="$FUSELAB_WEB_CACHE/prefix"
    local lib="$FUSELAB_WEB_PREFIX/lib" content="$FUSELAB_ROOT/content" failed=0
    [[ -f "$lib/libSDL2.a" ]] || fuselab_die "web: no libraries in $FUSELAB_WEB_PREFIX; run: bash scripts/web.sh deps"
    # SDL's Web Audio and main-loop code calls these JavaScript helpers, which emscripten only keeps when
    # asked; the game's link needs the same.
    local sdl_js=("-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=['\$autoResumeAudioContext','\$dynCall']")
    # SDL's .a files by path: "-lSDL2" would make emcc fetch its own SDL port instead.
    fuselab_web_check sdl2 sdl2.c "$lib/libSDL2.a" "${sdl_js[@]}" \
        -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 --pre-js "$FUSELAB_ROOT/scripts/web/check/node-page.js" ||
        failed=1
    fuselab_web_check sdl2_mixer sdl2_mixer.c "$lib/libSDL2_mixer.a" "$lib/libSDL2.a" "${sdl_js[@]}" \
        --pre-js "$FUSELAB_ROOT/scripts/web/check/node-page.js" \
        --embed-file "$content/audio/beep.ogg@/beep.ogg" --embed-file "$content/audio/click.wav@/click.wav" ||
        failed=1
    fuselab_web_check bullet bullet.cpp -isystem "$FUSELAB_WEB_PREFIX/include/bullet" \
        "$lib/libBulletCollision.a" "$lib/libLinearMath.a" || failed=1
    fuselab_web_check freetype freetype.c -isystem "$FUSELAB_WEB_PREFIX/include/freetype2" "$lib/libfreetype.a" \
        --embed-file "$content/fonts/DejaVuSans.ttf@/font.ttf" || failed=1
    fuselab_web_check ffmpeg ffmpeg.c "$lib/libavformat.a" "$lib/libavcodec.a" "$lib/libswscale.a" \
        "$lib/libavutil.a" -sALLOW_MEMORY_GROWTH=1 \
        --embed-file "$content/video/pattern.webm@/video.webm" --embed-file "$content/audio/beep.ogg@/clip.ogg" ||
        failed=1
    fuselab_web_check small-libs small-libs.cpp -std=c++20 -fexceptions -isystem "$FUSELAB_WEB_PREFIX/include/stb" \
        "$lib/libtinygltf.a" "$lib/libstb.a" "$lib/libfmt.a" \
        --embed-file "$content/models/kit/key_8.glb@/model.glb" \
        --embed-file "$content/ui/tool_screwdriver.png@/picture.png" || failed=1
    ((failed == 0)) || fuselab_die "web: some library checks failed"
    fuselab_say "web: every library check passed"
}
