#!/usr/bin/python3
"""Writes the game's sounds below content/audio/: the effects, the two music pieces and the training's
spoken lines, all 48 kHz Ogg Vorbis at matched loudness. Run by scripts/make-media (its audio sections);
needs Debian's python3-numpy, ffmpeg (with libvorbis) and, for the voice, festival with
festvox-us-slt-hts.

    audio.py CONTENT-DIR [effects|music|speech|all]   writes those files (all: everything)
    audio.py --list [effects|music|speech|all]        names the files it would write and stops
    audio.py --table CONTENT-DIR                      measures every clip below CONTENT-DIR/audio

Loudness (EBU R128, measured by ffmpeg's ebur128 filter with true peak):
- music: -18 LUFS integrated, by ffmpeg's two-pass loudnorm in its linear mode (one gain for the whole
  piece, so the loop's seam and the dynamics stay as composed);
- spoken lines: -16 LUFS integrated, the same two passes;
- effects: most are shorter than the 400 ms block that integrated loudness needs, so each is matched
  by its loudest momentary (400 ms) loudness, measured with silence after it: -16 LUFS, as loud as a
  steady -16 LUFS sound over the same 400 ms. Clicks are so short that reaching that would push their
  peaks over the limit; they are set by the peak instead.
- every file's true peak stays at or below -1 dBTP after encoding (checked, and lowered if not).
"""

import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)


EFFECT_LUFS = -16.0
SPEECH_LUFS = -16.0
MUSIC_LUFS = -18.0
PEAK_LIMIT = -1.0     # dBTP, every file
PEAK_AIM = -1.6       # dBTP aimed at before encoding: Vorbis moves peaks by a few tenths of a dB
EFFECT_QUALITY = 3    # Vorbis -q for effects (mono and stereo)
MUSIC_QUALITY = 1
SPEECH_QUALITY = 0


SR = 48000           # every file's rate, the desktop mixer's too
np = limit = None    # numpy and the limiter, loaded by numpy_parts: --list works without numpy


def numpy_parts():
    global np, limit
    import numpy
    import dsp
    if dsp.SR != SR:
        raise SystemExit("dsp.py draws at another rate than the files are written at")
    np, limit = numpy, dsp.limit


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


def raw_input_args(channels):
    return ["-f", "f32le", "-ar", str(SR), "-ac", str(channels)]


def write_raw(path, x):
    np.asarray(x, dtype="<f4").tofile(path)


def read_raw(path, channels):
    x = np.fromfile(path, dtype="<f4").astype(np.float64)
    return x.reshape(-1, 2) if channels == 2 else x


def measure(path, raw_channels=None):
    """EBU R128 of a file (or a raw float file): integrated LUFS, loudest momentary LUFS, true peak."""
    src = raw_input_args(raw_channels) if raw_channels else []
    res = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", *src, "-i", path,
                          "-af", "apad=pad_dur=0.5,ebur128=peak=true", "-f", "null", "-"],
                         capture_output=True, text=True, check=True)
    moments = [float(m) for m in re.findall(r"M:\s*(-?[\d.]+|-inf)", res.stderr) if m != "-inf"]
    summary = res.stderr[res.stderr.rfind("Summary:"):]
    integrated = float(re.search(r"I:\s*(-?[\d.]+) LUFS", summary).group(1))
    peak_m = re.search(r"Peak:\s*(-?[\d.]+|-inf) dBFS", summary)
    true_peak = float(peak_m.group(1)) if peak_m.group(1) != "-inf" else -200.0
    return {"I": integrated, "M": max(moments) if moments else -200.0, "TP": true_peak}


def encode(raw, channels, out, quality):
    os.makedirs(os.path.dirname(out), exist_ok=True)
    run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *raw_input_args(channels), "-i", raw,
         "-c:a", "libvorbis", "-q:a", str(quality), "-map_metadata", "-1", "-fflags", "+bitexact",
         "-flags:a", "+bitexact", out])


def encode_capped(x, out, quality, tmp):
    """Encodes x and checks the true peak of what was written; lowers the level and encodes again if
    the encoder pushed it over the limit."""
    channels = 2 if x.ndim == 2 else 1
    raw = os.path.join(tmp, "encode.f32")
    for _ in range(4):
        write_raw(raw, x)
        encode(raw, channels, out, quality)
        m = measure(out)
        if m["TP"] <= PEAK_LIMIT:
            return m
        x = x * 10 ** ((PEAK_LIMIT - 0.15 - m["TP"]) / 20)
    raise SystemExit(f"{out}: the true peak stays above {PEAK_LIMIT} dBTP")


MAX_LIMITING = 9.0   # dB of transient shaving an effect may get to reach its loudness


def level_effect(x, tmp):
    """Gain for an effect: its loudest 400 ms reaches EFFECT_LUFS. A click whose peaks would pass the
    limit first has its transients shaved by a look-ahead limiter (at most MAX_LIMITING dB); what is
    still short of the loudness then is left short, set by its peak."""
    channels = 2 if x.ndim == 2 else 1
    raw = os.path.join(tmp, "effect.f32")
    write_raw(raw, x)
    m = measure(raw, channels)
    short = (EFFECT_LUFS - m["M"]) - (PEAK_AIM - m["TP"])
    if short > 0:
        x = limit(x, np.max(np.abs(x)) * 10 ** (-min(short, MAX_LIMITING) / 20))
        write_raw(raw, x)
        m = measure(raw, channels)
    gain = min(EFFECT_LUFS - m["M"], PEAK_AIM - m["TP"])
    by = "loudness" if EFFECT_LUFS - m["M"] <= PEAK_AIM - m["TP"] else "peak"
    return x * 10 ** (gain / 20), by + (f", limited {min(short, MAX_LIMITING):.1f} dB" if short > 0 else "")


def loudnorm_json(stderr):
    return json.loads(stderr[stderr.rfind("{"):stderr.rfind("}") + 1])


def loudnorm_two_pass(x, target, tmp, circular=False):
    """ffmpeg's loudnorm, two passes: the first measures, the second applies the measured values in
    linear mode (a single gain). A looping piece is wrapped by a second at each end while it passes
    through, so the filters at its edges see the music that really surrounds them, and cut back
    exactly; the result must then equal the input times one gain."""
    channels = 2 if x.ndim == 2 else 1
    raw, out_raw = os.path.join(tmp, "ln_in.f32"), os.path.join(tmp, "ln_out.f32")
    pad = SR if circular else 0
    spec = f"loudnorm=I={target}:TP={PEAK_AIM}:LRA=20"

    def first_pass(x):
        padded = np.concatenate([x[-pad:], x, x[:pad]]) if circular else x
        write_raw(raw, padded)
        return padded, loudnorm_json(subprocess.run(
            ["ffmpeg", "-hide_banner", "-nostats", *raw_input_args(channels), "-i", raw, "-af",
             spec + ":print_format=json", "-f", "null", "-"], capture_output=True, text=True, check=True).stderr)

    padded, first = first_pass(x)
    # Linear mode needs room for its gain under the peak limit; a few loud syllables or hits that
    # would not leave it are shaved first by the look-ahead limiter (on the circle, for a loop).
    excess = float(first["input_tp"]) - float(first["input_i"]) - (PEAK_AIM - target) + 0.5
    if excess > 0.5:
        ceiling = np.max(np.abs(x)) * 10 ** (-excess / 20)
        x = limit(padded, ceiling)[pad:pad + len(x)] if circular else limit(x, ceiling)
        padded, first = first_pass(x)
    second_spec = (f"{spec}:measured_I={first['input_i']}:measured_TP={first['input_tp']}"
                   f":measured_LRA={first['input_lra']}:measured_thresh={first['input_thresh']}"
                   f":offset={first['target_offset']}:linear=true:print_format=json")
    res = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-y", *raw_input_args(channels), "-i", raw,
                          "-af", second_spec + f",aresample={SR}", "-f", "f32le", "-ac", str(channels),
                          out_raw], capture_output=True, text=True, check=True)
    second = loudnorm_json(res.stderr)
    if second.get("normalization_type") != "linear":
        raise SystemExit(f"loudnorm left linear mode ({second.get('normalization_type')}): lower the mix's peaks")
    y = read_raw(out_raw, channels)
    if len(y) != len(padded):
        raise SystemExit(f"loudnorm changed the length: {len(padded)} -> {len(y)} samples")
    y = y[pad:pad + len(x)] if circular else y
    if circular:
        gain = float(np.sum(y * x) / np.sum(x * x))
        err = np.max(np.abs(y - gain * x)) / np.max(np.abs(y))
        if err > 2e-3:
            raise SystemExit(f"loudnorm did more than one gain on the loop (error {err:.4f})")
    return y


# ---- the three kinds of output --------------------------------------------------------------------

# Every effect, by clip name (content/audio/NAME.ogg); effects.py holds one recipe for each.
EFFECT_NAMES = [
    "general_select", "wire_cut_1", "wire_cut_2", "wire_cut_3", "wire_cutter_draw", "unscrew_1", "unscrew_2",
    "unscrew_3", "screwdriver_draw", "multimeter_draw_1", "multimeter_draw_2", "jammer_draw", "jammer_button_1",
    "jammer_button_2", "beep", "beepx2", "beepx4", "explosion", "error",
    # Cues for the feel of the bench: not yet played by the game.
    "wire_spark", "refuse", "screw_drop", "lid_lift", "led_change", "defused_chime", "timer_blink",
]


def effect_files():
    return [f"audio/{name}.ogg" for name in EFFECT_NAMES]


def make_effects(content, tmp, report):
    from effects import EFFECTS
    if sorted(EFFECTS) != sorted(EFFECT_NAMES):
        raise SystemExit("effects.py and EFFECT_NAMES name different effects")
    for name in EFFECT_NAMES:
        x = EFFECTS[name]()
        if not np.all(np.isfinite(x)):
            raise SystemExit(f"effect {name}: not finite")
        x, by = level_effect(x, tmp)
        out = os.path.join(content, f"audio/{name}.ogg")
        encode_capped(x, out, EFFECT_QUALITY, tmp)
        report.append((f"audio/{name}.ogg", by))


def music_files():
    return ["audio/music_intro.ogg", "audio/music_loop.ogg"]


def make_music(content, tmp, report):
    import music
    for name, piece, circular in (("music_intro", music.intro, False), ("music_loop", music.loop, True)):
        x = piece()
        y = loudnorm_two_pass(x, MUSIC_LUFS, tmp, circular=circular)
        encode_capped(y, os.path.join(content, f"audio/{name}.ogg"), MUSIC_QUALITY, tmp)
        report.append((f"audio/{name}.ogg", "loudnorm"))


def speech_files():
    from lines import LINES
    return [f"audio/training/{line.name}.ogg" for line in LINES]


def make_speech(content, tmp, report):
    import voice
    lengths = {}
    for line in voice.LINES:
        x, splits = voice.speak(line, tmp)
        y = loudnorm_two_pass(x, SPEECH_LUFS, tmp)
        out = os.path.join(content, f"audio/training/{line.name}.ogg")
        encode_capped(y, out, SPEECH_QUALITY, tmp)
        lengths[line.name] = (probe_seconds(out), splits)
        report.append((f"audio/training/{line.name}.ogg", "loudnorm"))
    voice.write_timeline(os.path.join(content, "timelines/training.json"), lengths)


def probe_seconds(path):
    res = run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path])
    return float(res.stdout.strip())


SECTIONS = {"effects": (effect_files, make_effects), "music": (music_files, make_music),
            "speech": (speech_files, make_speech)}


def table(content):
    """One row per clip: rate, channels, seconds, integrated and loudest momentary LUFS, true peak."""
    root = os.path.join(content, "audio")
    rows = ["| file | Hz | ch | s | LUFS (I) | LUFS (max M) | dBTP |", "|---|---|---|---|---|---|---|"]
    for dirpath, _, files in sorted(os.walk(root)):
        for f in sorted(files):
            path = os.path.join(dirpath, f)
            info = json.loads(run(["ffprobe", "-v", "error", "-show_entries", "stream=sample_rate,channels:format=duration",
                                   "-of", "json", path]).stdout)
            st, m = info["streams"][0], measure(path)
            rows.append(f"| {os.path.relpath(path, content)} | {st['sample_rate']} | {st['channels']} | "
                        f"{float(info['format']['duration']):.2f} | {m['I']:.1f} | {m['M']:.1f} | {m['TP']:.1f} |")
    print("\n".join(rows))


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    if argv[1] == "--table":
        numpy_parts()
        return table(argv[2])
    which = argv[2] if len(argv) > 2 else "all"
    names = list(SECTIONS) if which == "all" else [which]
    if any(n not in SECTIONS for n in names):
        raise SystemExit(f"unknown section {which}: effects, music, speech or all")
    if argv[1] == "--list":
        for n in names:
            print("\n".join(SECTIONS[n][0]()))
        return
    content = argv[1]
    numpy_parts()
    report = []
    with tempfile.TemporaryDirectory() as tmp:
        for n in names:
            SECTIONS[n][1](content, tmp, report)
    for path, by in report:
        print(f"{path}\t{by}")


if __name__ == "__main__":
    main(sys.argv)
