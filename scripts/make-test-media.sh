#!/usr/bin/env bash
# Maintainer tool: regenerates the small media files committed under content/audio and content/video,
# which the tests and demo scenes play. The build never runs it, and CI has neither sox nor ffmpeg, so
# commit the files it writes. Needs sox (with Ogg Vorbis) and ffmpeg (with libvpx-vp9).
# Usage: bash scripts/make-test-media.sh
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

command -v sox >/dev/null || fuselab_die "sox is needed (apt-get install sox libsox-fmt-all)"
command -v ffmpeg >/dev/null || fuselab_die "ffmpeg is needed (apt-get install ffmpeg)"

audio="$FUSELAB_ROOT/content/audio"
video="$FUSELAB_ROOT/content/video"
mkdir -p "$audio" "$video"

# A 0.2 s click: a 1.8 kHz blip fading out, 16-bit mono at 22.05 kHz.
sox -n -r 22050 -c 1 -b 16 "$audio/click.wav" synth 0.2 sine 1800 fade l 0 0.2 0.19 gain -3

# A 1 s tone: 440 Hz with soft ends, Ogg Vorbis at the lowest quality (a few kilobytes).
sox -n -r 22050 -c 1 -C 0 "$audio/tone.ogg" synth 1.0 sine 440 fade h 0.02 1.0 0.1 gain -6

# A 2 s test pattern, 160x90 at 15 frames per second, VP9 in WebM, no sound. Metadata and encoder tags
# are left out so the file only changes when these settings do.
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i testsrc2=size=160x90:rate=15:duration=2 \
    -c:v libvpx-vp9 -b:v 40k -deadline good -cpu-used 4 -pix_fmt yuv420p -an \
    -map_metadata -1 -fflags +bitexact -flags:v +bitexact \
    "$video/pattern.webm"

fuselab_say "wrote $audio/click.wav, $audio/tone.ogg, $video/pattern.webm"
if command -v ffprobe >/dev/null; then
    for f in "$audio/click.wav" "$audio/tone.ogg" "$video/pattern.webm"; do
        printf '  %s: %s s\n' "${f#"$FUSELAB_ROOT"/}" "$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")"
    done
fi
