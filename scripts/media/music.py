"""The game's two music pieces, composed and played by a small synthesiser of our own.

A tense, quiet-but-driving mood for defusing: D minor at 120 beats a minute, a pulsing filtered bass,
muted drums (a soft kick, a rim click, closed hats, a clock tick), slow detuned pads, a plucked
arpeggio and a bell-like lead that carries one motif (D F E A, answered by Bb A G A) through its
developments: fragments, a sequence, the inversion, augmentation, harmony in thirds, displacement.

- intro (music_intro.ogg, 64 bars = 128 s and a 2 s tail): grows from a drone and a clock tick to the
  full band, then thins out to the bass on the dominant; its last bar rings out so that the loop, which
  starts on the tonic, answers it.
- loop (music_loop.ogg, 64 bars = 128 s): eight sections of eight bars. It is rendered on a circle:
  every note, echo and reverb tail that runs past the end is added at the start, filters and the room
  wrap around too, and the last section is built to lead into the first, so its end flows into its
  start with no seam at all.

Each section is a row of data (chords, which parts play, where the motif comes and in which form);
render() turns the rows into sound.
"""

import numpy as np

from dsp import (SR, additive, adsr, bp, convolve, decay, fade, filt, glide, hp, lp, pan, partials, peak, place,
                 rng, room, samples, sine, soft_clip, times, noise)

BEAT = 0.5
BAR = 4 * BEAT

CHORDS = {  # midi notes of the pad, and the bass's root
    "Dm": ([50, 53, 57, 62], 38), "Bb": ([46, 50, 53, 58], 34), "Gm": ([43, 50, 55, 58], 31),
    "A": ([45, 52, 57, 61], 33), "F": ([41, 48, 53, 57], 29), "C": ([48, 52, 55, 60], 36),
    "Eb": ([46, 51, 55, 58], 39), "Asus": ([45, 50, 52, 57], 33),
}

# The motif and its answer: (beat, midi, beats long).
MOTIF = [(0, 74, 1.5), (1.5, 77, 0.5), (2, 76, 1.0), (3, 69, 1.0)]
ANSWER = [(4, 70, 1.0), (5, 69, 0.5), (5.5, 67, 0.5), (6, 69, 2.0)]
MINOR = {2, 4, 5, 7, 9, 10, 0}  # D natural minor, pitch classes


def hz(m):
    return 440.0 * 2 ** ((m - 69) / 12)


def third_below(m):
    """The diatonic third under a note of D minor."""
    steps, k = 0, m
    while steps < 2:
        k -= 1
        if k % 12 in MINOR:
            steps += 1
    return k


def motif(form):
    """The motif in one of its forms, as (beat, midi, beats) notes."""
    if form == "full":
        return MOTIF + ANSWER
    if form == "head":
        return MOTIF
    if form == "fragment":
        return MOTIF[:2] + [(2, 76, 2.0)]
    if form == "sequence":          # a fourth up, over G minor
        return [(b, m + 5, d) for b, m, d in MOTIF] + [(b, m + 5, d) for b, m, d in ANSWER[:3]] + [(6, 74, 2.0)]
    if form == "inverted":          # the intervals turned upside down
        return [(0, 74, 1.5), (1.5, 71, 0.5), (2, 72, 1.0), (3, 79, 1.0), (4, 77, 1.0), (5, 76, 1.0), (6, 74, 2.0)]
    if form == "augmented":
        return [(b * 2, m, d * 2) for b, m, d in MOTIF]
    if form == "high":
        return [(b, m + 12, d) for b, m, d in MOTIF + ANSWER]
    if form == "thirds":
        notes = [(b, m + 12, d) for b, m, d in MOTIF + ANSWER]
        return notes + [(b, third_below(m), d) for b, m, d in notes]
    if form == "displaced":         # half a beat late, the answer pushed up a step
        return [(b + 0.5, m, d) for b, m, d in MOTIF] + [(b + 0.5, m + 2, d) for b, m, d in ANSWER[:3]] + [(6.5, 69, 1.5)]
    raise ValueError(form)


# ---- instruments ----------------------------------------------------------------------------------

def bass_note(m, seconds, bright=1.0, accent=1.0):
    """A saw bass through a lowpass that snaps shut: the pulse."""
    f = hz(m)
    t = times(seconds)
    cutoff = f * 2.2 + bright * 1400 * np.exp(-t / 0.07)
    tone = additive(f, seconds, 40, cutoff=cutoff) + 0.5 * sine(f, seconds)
    return tone * adsr(seconds, 0.004, 0.15, 0.55, min(0.04, seconds / 3)) * accent


def pad_chord(notes, seconds, r, bright=1.0):
    """Two detuned saws per note, softened, slow to rise and to fall: stereo."""
    left = np.zeros(samples(seconds))
    right = np.zeros(samples(seconds))
    env = adsr(seconds, 1.4, 2.0, 0.8, 1.8)
    for m in notes:
        f = hz(m)
        ph = r.uniform(0, 1, 12)
        left += additive(f * 0.997, seconds, 14, cutoff=900 * bright + f, phases=ph)
        right += additive(f * 1.003, seconds, 14, cutoff=900 * bright + f, phases=ph[::-1])
    return np.stack([left * env, right * env], axis=1) / len(notes)


def bell(m, seconds):
    """The lead: a two-operator FM tone, bright at the strike and mellowing as it rings."""
    f = hz(m)
    t = times(seconds)
    index = 0.4 + 2.2 * np.exp(-t / 0.18)
    tone = np.sin(2 * np.pi * f * t + index * np.sin(2 * np.pi * 2 * f * t))
    tone += 0.12 * np.sin(2 * np.pi * 3.51 * f * t) * np.exp(-t / 0.15)
    return tone * adsr(seconds, 0.003, 0.5, 0.35, 0.35)


def pluck(m, seconds):
    f = hz(m)
    t = times(seconds)
    return additive(f, seconds, 24, cutoff=f * 1.3 + 2600 * np.exp(-t / 0.025)) * decay(seconds, 0.09, attack=0.002)


def kick(r):
    s = 0.4
    body = sine(glide(105, 44, s, tau=0.035), s) * decay(s, 0.13, attack=0.001)
    knock = filt(noise(s, r), lp(1800)) * decay(s, 0.004)
    return body + 0.25 * knock


def rim(r):
    s = 0.16
    snap = filt(noise(s, r), bp(1900, 1.4), lp(6000)) * decay(s, 0.025, attack=0.0005)
    tone = sine(glide(340, 300, s), s) * decay(s, 0.018)
    return snap + 0.6 * tone


def hat(r, open_hat=False):
    s = 0.25 if open_hat else 0.07
    return filt(noise(s, r), hp(6500), peak(9500, 4, 1.5)) * decay(s, 0.06 if open_hat else 0.012, attack=0.0005)


def shaker(r):
    s = 0.09
    return filt(noise(s, r), hp(5000), lp(11000)) * adsr(s, 0.025, 0.03, 0.3, 0.04)


def tick(r):
    s = 0.05
    return filt(noise(s, r), bp(3800, 2.0)) * decay(s, 0.002) + 0.5 * partials(s, [(2350, 1.0, 0.008), (5100, 0.4, 0.004)])


def riser(r, seconds):
    t = times(seconds)
    swell = (t / seconds) ** 3
    air = filt(noise(seconds, r), hp(1500), bp(4000, 0.5)) * swell
    tone = sine(glide(220, 880, seconds), seconds) * swell * 0.15
    return fade(air + tone, 0, 0.02)


def impact(r):
    s = 2.5
    boom = sine(glide(62, 34, s, tau=0.3), s) * decay(s, 0.6, attack=0.002)
    burst = filt(noise(s, r), lp(1800)) * decay(s, 0.08)
    return boom + 0.3 * burst


def drone(seconds, m=26):
    """A low D with a slowly beating fifth above."""
    f = hz(m)
    t = times(seconds)
    return (np.sin(2 * np.pi * f * t) + 0.5 * np.sin(2 * np.pi * f * 2.0 * t) +
            0.25 * np.sin(2 * np.pi * f * 3.0 * t + 0.5 * np.sin(2 * np.pi * 0.125 * t)))


# ---- arrangement ----------------------------------------------------------------------------------

BASS_PATTERNS = {  # (beat, beats long, accent) in one bar
    "quarters": [(b, 0.9, 0.8) for b in range(4)],
    "eighths": [(b * 0.5, 0.42, 1.0 if b % 2 == 0 else 0.7) for b in range(8)],
    "syncopated": [(0, 0.42, 1.0), (0.5, 0.42, 0.6), (1.0, 0.42, 0.8), (1.75, 0.4, 0.9), (2.5, 0.42, 0.7),
                   (3.0, 0.42, 0.9), (3.5, 0.42, 0.6)],
    "sixteenths": [(b * 0.25, 0.22, 1.0 if b % 4 == 0 else 0.55 + 0.15 * (b % 2)) for b in range(16)],
    "long": [(0, 3.8, 0.7)],
    "octaves": [(b * 0.5, 0.42, 1.0 if b % 2 == 0 else 0.7) for b in range(8)],
}
KICKS = {"half": [0, 2.5], "heart": [0, 0.35], "four": [0, 1, 2, 3], "broken": [0, 1.75, 2.5],
         "none": []}


def render(sections, circular, tail=0.0):
    """Plays the section rows. Each row: 8 bars; `chords` one per two bars (or per bar when eight are
    given); the parts that play and how: bass, kick, rim, hats, shaker, tick, arp, drone, heart,
    lead [(bar, form)], riser/impact (bar numbers), brightness."""
    length = len(sections) * 8 * BAR
    n = samples(length + (0.0 if circular else tail))
    buses = {k: np.zeros((n, 2)) for k in ("bass", "drums", "pad", "lead", "arp", "fx")}
    r = rng(7 if circular else 5)
    kit = {"kick": [kick(r) for _ in range(4)], "rim": [rim(r) for _ in range(4)],
           "hat": [hat(r) for _ in range(6)], "open": [hat(r, True) for _ in range(2)],
           "shaker": [shaker(r) for _ in range(4)], "tick": [tick(r) for _ in range(3)]}

    def put(bus, sig, at, gain=1.0, position=0.0):
        if sig.ndim == 1:
            sig = pan(sig, position)
        place(buses[bus], sig, at, gain, wrap=circular)

    def pick(name):
        return kit[name][r.integers(len(kit[name]))]

    for si, sec in enumerate(sections):
        start = si * 8 * BAR
        chords = sec["chords"]
        per = 8 // len(chords)
        bright = sec.get("bright", 1.0)
        for ci, name in enumerate(chords):
            notes, root = CHORDS[name]
            at = start + ci * per * BAR
            if sec.get("pad", True):
                put("pad", pad_chord(notes, per * BAR + 1.8, r, bright), at - 0.3, 0.5 * sec.get("pad_gain", 1.0))
            for bar in range(per):
                bar_at = at + bar * BAR
                pattern = sec.get("bass")
                if pattern:
                    for beat, beats, acc in BASS_PATTERNS[pattern]:
                        m = root + (12 if pattern == "octaves" and int(beat * 2) % 4 == 3 else 0)
                        put("bass", bass_note(m, beats * BEAT, bright * sec.get("bass_bright", 1.0), acc),
                            bar_at + beat * BEAT, 0.5 * sec.get("bass_gain", 1.0))
                if sec.get("arp"):
                    tones = sorted(notes[1:] + [notes[1] + 12, notes[2] + 12])
                    order = [0, 1, 2, 3, 4, 3, 2, 1] if sec["arp"] == "up" else [4, 2, 3, 1, 2, 0, 1, 3]
                    for k in range(16):
                        m = tones[order[k % 8]] + 12
                        put("arp", pluck(m, 0.3), bar_at + k * BEAT / 4, (0.16 if k % 4 == 0 else 0.11) * sec.get("arp_gain", 1.0),
                            0.35 * np.sin(k * 0.7 + si))
        for bar in range(8):
            bar_at = start + bar * BAR
            for beat in KICKS[sec.get("kick", "none")]:
                put("drums", pick("kick"), bar_at + beat * BEAT, 0.7 * sec.get("kick_gain", 1.0))
            if sec.get("heart"):
                put("drums", pick("kick"), bar_at, 0.45)
                put("drums", pick("kick"), bar_at + 0.35 * BEAT, 0.3)
            if sec.get("rim"):
                put("drums", pick("rim"), bar_at + 2 * BEAT, 0.35, 0.1)
                if bar % 4 == 3:
                    put("drums", pick("rim"), bar_at + 3.75 * BEAT, 0.18, 0.1)
            if sec.get("rim_roll") == bar:
                for k in range(16):
                    put("drums", pick("rim"), bar_at + k * BEAT / 4, 0.08 + 0.2 * k / 15, 0.1)
            hats = sec.get("hats")
            if hats:
                steps = 16 if hats == "sixteenths" else 8
                for k in range(steps):
                    g = (0.12 if (k * 16 // steps) % 4 == 2 else 0.07) * (0.8 + 0.4 * r.random())
                    put("drums", pick("hat"), bar_at + k * BAR / steps, g * sec.get("hat_gain", 1.0), 0.3)
                if sec.get("open"):
                    for k in (1, 3):
                        put("drums", pick("open"), bar_at + (k + 0.5) * BEAT, 0.06, 0.3)
            if sec.get("shaker"):
                for k in range(16):
                    put("drums", pick("shaker"), bar_at + k * BEAT / 4, 0.05 if k % 2 else 0.03, -0.35)
            if sec.get("tick"):
                for k in range(4):
                    put("drums", pick("tick"), bar_at + k * BEAT, 0.1 if k else 0.14, -0.2)
        for bar, form in sec.get("lead", []):
            at = start + bar * BAR
            for beat, m, beats in motif(form):
                put("lead", bell(m, beats * BEAT + 0.9), at + beat * BEAT, 0.3 * sec.get("lead_gain", 1.0),
                    0.15 if m > 72 else -0.1)
        for bar in sec.get("riser", []):
            put("fx", np.stack([riser(r, BAR), riser(r, BAR)], axis=1), start + bar * BAR, 0.25)
        for bar in sec.get("impact", []):
            put("fx", impact(r), start + bar * BAR, 0.6)
        if sec.get("drone"):
            d = drone(8 * BAR + 2.0) * adsr(8 * BAR + 2.0, sec.get("drone_in", 1.0), 1.0, 1.0, 2.0)
            put("fx", d, start, 0.22 * sec.get("drone_gain", 1.0))

    # The lead's echo: dotted eighths, bouncing between the ears.
    lead = buses["lead"]
    echo = np.zeros_like(lead)
    for k in range(1, 5):
        shift = samples(0.375 * k)
        src = lead[:, (k + 1) % 2] * (0.38 ** k)
        if circular:
            echo[:, k % 2] += np.roll(src, shift)
        else:
            echo[shift:, k % 2] += src[:-shift]
    buses["lead"] = lead + filt(echo, lp(4500), hp(300), circular=circular)

    # Pads and arp duck a little under each beat: the pulse breathes.
    t = np.arange(n) / SR
    pump = 1 - 0.22 * np.exp(-np.mod(t, BEAT) / 0.11)
    for name in ("pad", "arp"):
        buses[name] *= pump[:, None]

    # One shared room.
    sends = {"bass": 0.04, "drums": 0.12, "pad": 0.4, "lead": 0.45, "arp": 0.3, "fx": 0.5}
    wet_in = sum(buses[k] * g for k, g in sends.items())
    ir = room(3.0, rng(3), 0.75, damp_hz=5500, early=[(0.017, 0.3), (0.029, 0.2)])
    wet = convolve(wet_in, ir, circular=circular)
    gains = {"bass": 1.0, "drums": 0.9, "pad": 0.8, "lead": 1.0, "arp": 0.9, "fx": 1.0}
    master = sum(buses[k] * g for k, g in gains.items()) + 0.35 * wet
    master = filt(master, hp(35), hp(35), circular=circular)
    master = soft_clip(master / np.max(np.abs(master)) * 0.9, 1.2) * 0.6
    return master


def intro():
    rows = [
        dict(chords=["Dm", "Dm", "Bb", "Bb"], drone=True, drone_in=6.0, tick=False, pad_gain=0.7, bright=0.4),
        dict(chords=["Dm", "Bb", "Gm", "A"], drone=True, heart=True, tick=True, lead=[(2, "fragment"), (6, "fragment")],
             bright=0.5, lead_gain=0.8),
        dict(chords=["Dm", "Bb", "Gm", "A"], drone=True, drone_gain=0.6, heart=True, tick=True, bass="quarters",
             bass_bright=0.4, lead=[(2, "head")], hats="eighths", hat_gain=0.6, bright=0.6),
        dict(chords=["Dm", "Bb", "Gm", "A"], bass="eighths", bass_bright=0.6, kick="half", tick=True, rim=True,
             hats="eighths", lead=[(0, "full"), (4, "sequence")], bright=0.7),
        dict(chords=["Gm", "Eb", "Bb", "A"], bass="syncopated", kick="half", rim=True, hats="eighths", shaker=True,
             arp="up", arp_gain=0.7, lead=[(2, "inverted")], bright=0.8),
        dict(chords=["Dm", "C", "Bb", "A"], bass="eighths", kick="half", rim=True, hats="sixteenths", open=True,
             arp="up", lead=[(0, "high"), (4, "full")], bright=0.9),
        dict(chords=["Dm", "Bb", "Gm", "A"], bass="sixteenths", kick="four", kick_gain=0.8, rim=True, rim_roll=7,
             hats="sixteenths", open=True, arp="wave", lead=[(0, "displaced"), (4, "sequence")], riser=[6, 7], bright=1.0),
        dict(chords=["Dm", "Bb", "Asus", "A"], bass="eighths", kick="half", rim=True, hats="eighths", tick=True,
             lead=[(0, "thirds"), (4, "fragment")], impact=[0, 8], bright=0.8),
    ]
    # One hit on the downbeat after the last bar, and the room dies away.
    x = render(rows, circular=False, tail=3.0)
    return fade(x, 0.05, 2.5)


def loop():
    rows = [
        dict(chords=["Dm", "Bb", "Gm", "A"], bass="eighths", kick="half", rim=True, hats="eighths", tick=True,
             lead=[(2, "full"), (6, "fragment")], bright=0.75),
        dict(chords=["Dm", "Bb", "Gm", "A"], bass="eighths", kick="half", rim=True, hats="eighths", shaker=True,
             arp="up", arp_gain=0.7, lead=[(0, "full"), (4, "sequence")], bright=0.8),
        dict(chords=["Gm", "Eb", "Bb", "A"], bass="syncopated", kick="half", rim=True, hats="sixteenths",
             arp="wave", lead=[(0, "inverted"), (4, "full")], bright=0.85),
        dict(chords=["Dm", "Bb", "Gm", "A"], bass="long", bass_gain=0.8, tick=True, shaker=True, pad_gain=1.2,
             lead=[(0, "augmented"), (4, "augmented")], lead_gain=0.8, riser=[7], bright=0.6),
        dict(chords=["Dm", "C", "Bb", "A"], bass="sixteenths", kick="four", kick_gain=0.75, rim=True, hats="sixteenths",
             open=True, arp="up", lead=[(0, "thirds"), (4, "thirds")], impact=[0], rim_roll=7, bright=0.95),
        dict(chords=["Dm", "Bb", "F", "A"], bass="octaves", kick="half", rim=True, hats="sixteenths", open=True,
             arp="wave", shaker=True, lead=[(0, "high"), (4, "full")], bright=1.0),
        dict(chords=["Bb", "Gm", "Eb", "A"], bass="syncopated", kick="broken", rim=True, hats="eighths", shaker=True,
             arp="up", arp_gain=0.8, lead=[(0, "displaced"), (4, "inverted")], bright=0.9),
        dict(chords=["Dm", "Dm", "Bb", "A"], bass="eighths", kick="half", rim=True, hats="eighths", tick=True,
             lead=[(2, "fragment"), (4, "head")], bright=0.75),
    ]
    return render(rows, circular=True)
