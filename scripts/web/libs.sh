# The game's libraries for the web build: each built from its Debian source package with emscripten into
# CACHE/prefix, and skipped when its stamp (source version, toolchain, recipe and flags) is unchanged.
# Sourced by scripts/web.sh, which sets FUSELAB_WEB_CACHE and FUSELAB_WEB_JOBS.
# shellcheck shell=bash
# shellcheck disable=SC2153 # FUSELAB_WEB_CACHE and FUSELAB_WEB_JOBS are web.sh's

# Build order: SDL_mixer needs SDL, tinygltf needs nlohmann-json and stb.
# shellcheck disable=SC2034 # web.sh walks it
FUSELAB_WEB_LIBS=(sdl2 sdl2_mixer bullet freetype ffmpeg json fmt glm cli11 stb tinygltf)

# The Debian source package of each.
declare -A FUSELAB_WEB_SOURCE=(
    [sdl2]=libsdl2
    [sdl2_mixer]=libsdl2-mixer
    [bullet]=bullet
    [freetype]=freetype
    [ffmpeg]=ffmpeg
    [fmt]=fmtlib
    [json]=nlohmann-json3
    [glm]=glm
    [cli11]=cli11
    [tinygltf]=tinygltf
    [stb]=libstb
)

# Optimised, without debug info: the libraries are not what gets debugged in a browser.
FUSELAB_WEB_CFLAGS="-O2"

# --- recipes: fuselab_web_flags_NAME prints the configure options, fuselab_web_build_NAME SRC BUILD PREFIX
# --- configures, builds and installs.

fuselab_web_flags_sdl2() {
    # Video through the browser's canvas with WebGL 2 contexts, audio through Web Audio; no threads, so the
    # page needs no cross-origin isolation.
    printf '%s\n' -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF
}
fuselab_web_build_sdl2() { fuselab_web_cmake_lib sdl2 "$@"; }

fuselab_web_flags_sdl2_mixer() {
    # The game plays OGG (and one WAV): Vorbis through the bundled stb_vorbis, nothing else.
    printf '%s\n' -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
        -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON \
        -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF \
        -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_CMD=OFF
}
# The cache's SDL by name: emscripten's sysroot has an SDL2 package too, which stands for its own port.
# SDL_mixer writes its pkg-config file for a shared build only; the game finds it through pkg-config, so
# the static build gets one from the same template, filled the same way.
fuselab_web_build_sdl2_mixer() {
    local src="$1" prefix="$3" version sdl_version
    fuselab_web_cmake_lib sdl2_mixer "$@" -DSDL2_DIR="$prefix/lib/cmake/SDL2"
    version="$(awk '/#define SDL_MIXER_(MAJOR_VERSION|MINOR_VERSION|PATCHLEVEL)/ { v = v (v == "" ? "" : ".") $3 }
        END { print v }' "$prefix/include/SDL2/SDL_mixer.h")"
    sdl_version="$(sed -n 's/^set(SDL_REQUIRED_VERSION \([0-9.]*\))$/\1/p' "$src/CMakeLists.txt")"
    sed -e "s|@prefix@|$prefix|; s|@exec_prefix@|\${prefix}|; s|@libdir@|\${exec_prefix}/lib|" \
        -e "s|@includedir@|\${prefix}/include|; s|@VERSION@|$version|; s|@SDL_VERSION@|$sdl_version|" \
        -e "s|@PC_REQUIRES@||; s|@PC_LIBS@||" "$src/SDL2_mixer.pc.in" >"$prefix/lib/pkgconfig/SDL2_mixer.pc"
}

fuselab_web_flags_bullet() {
    # Single precision, as the desktop build links (find_package(Bullet) picks the plain, float32 libs), so
    # both builds collide alike. Bullet 2's libraries only: the game uses none of Bullet 3's.
    printf '%s\n' -DUSE_DOUBLE_PRECISION=OFF -DBUILD_BULLET3=OFF -DBUILD_BULLET2_DEMOS=OFF \
        -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF \
        -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF \
        -DINSTALL_LIBS=ON -DINSTALL_CMAKE_FILES=ON
}
fuselab_web_build_bullet() { fuselab_web_cmake_lib bullet "$@"; }

fuselab_web_flags_freetype() {
    printf '%s\n' -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
fuselab_web_build_freetype() { fuselab_web_cmake_lib freetype "$@"; }

fuselab_web_flags_ffmpeg() {
    # Only what the game's files need: WebM/Matroska with VP9 (VP8 costs little), and the Ogg/WAV
    # containers with Vorbis and PCM, which the media probe opens to read the sound clips' lengths.
    # Read from files (the page's in-memory file system) or the caller's memory; plain C, no threads;
    # stripping is off because the host's strip cannot read WebAssembly objects.
    printf '%s\n' --disable-everything --disable-autodetect --disable-programs --disable-doc \
        --disable-network --disable-asm --disable-inline-asm --disable-x86asm --disable-pthreads \
        --disable-w32threads --disable-os2threads --disable-debug --disable-runtime-cpudetect \
        --disable-avdevice --disable-avfilter --disable-postproc --disable-swresample \
        --enable-avformat --enable-avcodec --enable-swscale \
        --enable-demuxer=matroska,ogg,wav --enable-decoder=vp9,vp8,vorbis,pcm_s16le \
        --enable-parser=vp9,vp8,vorbis --enable-protocol=file \
        --enable-static --disable-shared --disable-stripping
}
fuselab_web_build_ffmpeg() {
    local src="$1" build="$2" prefix="$3" flags
    mapfile -t flags < <(fuselab_web_flags_ffmpeg)
    mkdir -p "$build"
    # FFmpeg's configure runs out of tree; emconfigure points CC and friends at emscripten, and the target
    # is a generic 32-bit one, which wasm32 is as far as FFmpeg's C code goes.
    (cd "$build" && nice -n 19 emconfigure "$src/configure" --prefix="$prefix" \
        --enable-cross-compile --target-os=none --arch=x86_32 --cpu=generic \
        --cc=emcc --cxx=em++ --ar=emar --ranlib=emranlib --nm=emnm \
        --extra-cflags="$FUSELAB_WEB_CFLAGS" "${flags[@]}")
    nice -n 19 make -C "$build" -j"$FUSELAB_WEB_JOBS"
    # Libraries, headers and pkg-config files; not the example programs' sources.
    make -C "$build" install-libs install-headers
}

# fmt and tinygltf throw and catch C++ exceptions (a bad format string, a malformed glTF file), which
# emscripten compiles away unless told: without -fexceptions a bad model file would abort the page
# instead of failing to load. The game's own code needs it as well; Bullet and the C libraries do not.
fuselab_web_flags_fmt() { printf '%s\n' -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON -DCMAKE_CXX_FLAGS=-fexceptions; }
fuselab_web_build_fmt() { fuselab_web_cmake_lib fmt "$@"; }

# The header-only libraries put their CMake and pkg-config files under share/ by default; under lib/
# they sit beside the others'.
fuselab_web_flags_json() { printf '%s\n' -DJSON_BuildTests=OFF -DJSON_Install=ON -DCMAKE_INSTALL_DATADIR=lib; }
fuselab_web_build_json() { fuselab_web_cmake_lib json "$@"; }

fuselab_web_flags_glm() { printf '%s\n' -DGLM_TEST_ENABLE=OFF -DBUILD_TESTING=OFF -DCMAKE_INSTALL_DATADIR=lib; }
fuselab_web_build_glm() { fuselab_web_cmake_lib glm "$@"; }

fuselab_web_flags_cli11() {
    printf '%s\n' -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF -DCLI11_BUILD_DOCS=OFF \
        -DCLI11_INSTALL=ON -DCLI11_PRECOMPILED=OFF -DCMAKE_INSTALL_DATADIR=lib
}
fuselab_web_build_cli11() { fuselab_web_cmake_lib cli11 "$@"; }

fuselab_web_flags_tinygltf() {
    # A library with the implementation, as Debian's libtinygltf, on the cache's nlohmann-json and stb.
    printf '%s\n' -DTINYGLTF_BUILD_LOADER_EXAMPLE=OFF -DTINYGLTF_BUILD_GL_EXAMPLES=OFF \
        -DTINYGLTF_BUILD_VALIDATOR_EXAMPLE=OFF -DTINYGLTF_BUILD_BUILDER_EXAMPLE=OFF \
        -DTINYGLTF_HEADER_ONLY=OFF -DTINYGLTF_INSTALL=ON -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS=-fexceptions
}
fuselab_web_build_tinygltf() { fuselab_web_cmake_lib tinygltf "$@"; }

fuselab_web_flags_stb() {
    # Debian's own Makefile, static half only: the same headers precompiled into libstb.a with every
    # optional macro unset, so the game links -lstb on the web as on the desktop.
    # stb_dxt calls memcpy without string.h, which gcc lets pass with a warning and emcc refuses; clang
    # knows memcpy as a builtin, so a warning is right here too.
    printf '%s\n' CC=emcc AR=emar MULTIARCH=none LIBDIR=lib \
        "CFLAGS=$FUSELAB_WEB_CFLAGS -fwrapv -Wno-error=implicit-function-declaration"
}
fuselab_web_build_stb() {
    local src="$1" build="$2" prefix="$3" flags
    mapfile -t flags < <(fuselab_web_flags_stb)
    # The Makefile builds in its source folder; the tree is unpacked fresh for each build anyway.
    nice -n 19 make -C "$src" -j"$FUSELAB_WEB_JOBS" "${flags[@]}" PREFIX="$prefix" libstb.a stb.pc
    make -C "$src" "${flags[@]}" PREFIX="$prefix" install-static install-header
}

# --- shared steps

# fuselab_web_cmake_lib NAME SRC BUILD PREFIX [CMAKE_ARGS...]: a CMake project, configured with the
# recipe's flags and any more arguments.
fuselab_web_cmake_lib() {
    local name="$1" src="$2" build="$3" prefix="$4" flags
    shift 4
    mapfile -t flags < <("fuselab_web_flags_$name")
    # The prefix is both where it installs and where it looks: the toolchain file only searches under
    # its find roots, so the earlier libraries there are found and the host's never are.
    nice -n 19 emcmake cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS_RELEASE="$FUSELAB_WEB_CFLAGS -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELEASE="$FUSELAB_WEB_CFLAGS -DNDEBUG" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "${flags[@]}" "$@"
    nice -n 19 cmake --build "$build" -j "$FUSELAB_WEB_JOBS"
    cmake --install "$build"
}

# fuselab_web_source_fetch PKG: downloads PKG's newest source in the private apt sources into
# CACHE/src/PKG, and prints the .dsc file's path. apt checks files already there against the lists' hashes
# and fetches only what is missing or broken, so an interrupted download mends itself.
fuselab_web_source_fetch() {
    local pkg="$1" dir="$FUSELAB_WEB_CACHE/src/$1" dsc
    dsc="$(fuselab_web_apt "$FUSELAB_WEB_CACHE/apt" apt-get source --print-uris -qq "$pkg" |
        awk '{ gsub(/\047/, "", $2) } $2 ~ /\.dsc$/ { print $2; exit }')"
    [[ -n "$dsc" ]] || fuselab_die "web: apt knows no source package named $pkg"
    mkdir -p "$dir"
    (cd "$dir" && fuselab_web_apt "$FUSELAB_WEB_CACHE/apt" apt-get source --download-only -qq "$pkg" >&2)
    printf '%s\n' "$dir/$dsc"
}

# fuselab_web_stamp NAME VERSION: everything that decides how NAME is built, one item a line.
fuselab_web_stamp() {
    local name="$1"
    printf 'source %s %s\n' "${FUSELAB_WEB_SOURCE[$name]}" "$2"
    printf 'toolchain %s\n' "$(emcc --version | head -n 1)"
    printf 'cflags %s\n' "$FUSELAB_WEB_CFLAGS"
    "fuselab_web_flags_$name" | sed 's/^/flag /'
    declare -f "fuselab_web_build_$name" | sed 's/^/recipe /'
    # The shared CMake step's own options count too, for the recipes that use it.
    if declare -f "fuselab_web_build_$name" | grep -q fuselab_web_cmake_lib; then
        declare -f fuselab_web_cmake_lib | sed 's/^/recipe /'
    fi
}

# fuselab_web_lib NAME: fetch, unpack, build and install one library, unless its stamp matches.
fuselab_web_lib() {
    local name="$1" pkg="${FUSELAB_WEB_SOURCE[$1]}" t dsc version stamp_file stamp log
    t="$(fuselab_web_now)"
    dsc="$(fuselab_web_source_fetch "$pkg")"
    version="$(basename "$dsc" .dsc)"
    version="${version#"${pkg}_"}"
    stamp_file="$FUSELAB_WEB_CACHE/stamps/$name"
    stamp="$(fuselab_web_stamp "$name" "$version")"
    if [[ -f "$stamp_file" ]] && [[ "$(cat "$stamp_file")" == "$stamp" ]]; then
        fuselab_say "web: $name $version already built ($(fuselab_web_took "$t"))"
        return 0
    fi

    fuselab_say "web: building $name from $pkg $version"
    local tree="$FUSELAB_WEB_CACHE/src/$pkg/tree" build="$FUSELAB_WEB_CACHE/build/$name"
    mkdir -p "$FUSELAB_WEB_CACHE/logs" "$FUSELAB_WEB_CACHE/stamps" "$FUSELAB_WEB_CACHE/prefix"
    log="$FUSELAB_WEB_CACHE/logs/$name.log"
    rm -f "$stamp_file"
    # A fresh tree and build folder each time: a half-finished earlier build leaves nothing behind.
    rm -rf "$tree" "$build"
    if ! { dpkg-source -x "$dsc" "$tree" &&
        "fuselab_web_build_$name" "$tree" "$build" "$FUSELAB_WEB_CACHE/prefix"; } >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        fuselab_die "web: building $name failed; the whole log is $log"
    fi
    printf '%s\n' "$stamp" >"$stamp_file"
    # The unpacked tree and the build folder are rebuilt from the .dsc next time; the prefix is what stays.
    rm -rf "$tree" "$build"
    fuselab_say "web: $name $version built ($(fuselab_web_took "$t"))"
}
