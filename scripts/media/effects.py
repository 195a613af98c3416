"""The game's sound effects, each drawn in three layers: a transient (the first few milliseconds that say
what touched what), a body (the material: copper, steel thread, plastic, a casing) and a tail (what rings
or settles after). Every recipe is seeded, so a run writes the same sound again.

EFFECTS maps a clip name (content/audio/NAME.ogg) to its recipe; each recipe returns a 48 kHz signal,
mono or stereo, at any level (the loudness pass sets the level afterwards).
"""

import numpy as np

from dsp import (adsr, additive, bp, brown, decay, fade, filt, glide, hp, lp, mix, noise, pan, partials,
                 peak, place, rng, room, samples, sine, soft_clip, stereo, times, convolve)


def click(r, seconds, lo, hi, tau):
    """A burst of band-limited noise dying away: the transient of most impacts."""
    return filt(noise(seconds, r) * decay(seconds, tau, attack=0.0002), hp(lo), hp(lo), lp(hi), lp(hi))


def impulses(r, seconds, count, spread, lo, hi, tau=0.0006):
    """A cluster of tiny clicks scattered over `spread` seconds (crunches, crackle, rattles)."""
    out = np.zeros(samples(seconds))
    for at, g in zip(np.sort(r.uniform(0, spread, count)), r.uniform(0.3, 1.0, count)):
        k = samples(at)
        c = click(r, 0.01, lo, hi, tau)
        take = min(len(c), len(out) - k)
        out[k:k + take] += g * c[:take]
    return out


def little_room(x, r, tau=0.05, wet=0.25):
    """A small hard room (a bench, a metal case): keeps mono sounds mono."""
    ir = room(0.3, r, tau, damp_hz=7000)[:, 0]
    reflected = convolve(x, ir)
    return x + wet * reflected / max(1e-9, np.max(np.abs(reflected))) * np.max(np.abs(x))


# ---- menus and tools ------------------------------------------------------------------------------

def general_select():
    r = rng(101)
    length = 0.14
    tick = click(r, length, 2500, 9000, 0.0012)
    blip = sine(glide(2100, 1650, length, tau=0.02), length) * decay(length, 0.018, attack=0.001)
    body = sine(620, length) * decay(length, 0.008, attack=0.0008)
    return little_room(mix(length, (tick, 0, 0.8), (blip, 0.001, 0.55), (body, 0, 0.35)), r, 0.03, 0.2)


def wire_cut(seed, snap_hz, crunch_clicks, ring_modes, touch=0.0):
    """Cutters through a wire: the blades meet (optional light touch first), the copper gives with a
    crunch of small cracks and a dull thunk, and the jaws ring."""
    r = rng(seed)
    length = 0.45
    parts = []
    if touch:
        parts.append((click(r, 0.02, 5000, 12000, 0.0008), 0, 0.35))
    snap = click(r, length, snap_hz, 14000, 0.0016)
    crunch = impulses(r, length, crunch_clicks, 0.009, 1200, 5500)
    thunk = sine(glide(260, 150, length, tau=0.01), length) * decay(length, 0.014, attack=0.0005)
    ring = partials(length, ring_modes, attack=0.0008)
    # The jaws beat a little: two modes a few hertz apart.
    ring += partials(length, [(f * 1.004, a * 0.6, tau) for f, a, tau in ring_modes], attack=0.0008)
    parts += [(snap, touch, 1.0), (crunch, touch + 0.0015, 0.8), (thunk, touch, 0.9), (ring, touch + 0.003, 0.3)]
    return little_room(mix(length, *parts), r, 0.035, 0.18)


def wire_cut_1():
    return wire_cut(111, 3000, 5, [(3200, 1.0, 0.1), (4870, 0.6, 0.065), (7050, 0.4, 0.035)])


def wire_cut_2():
    return wire_cut(112, 2400, 7, [(2650, 1.0, 0.09), (4010, 0.7, 0.06), (6230, 0.35, 0.03)], touch=0.022)


def wire_cut_3():
    return wire_cut(113, 4200, 4, [(3750, 1.0, 0.14), (5910, 0.6, 0.09), (8330, 0.5, 0.05)])


def unscrew(seed, period, count, speedup, tone, rub_band):
    """A screwdriver turning a screw out: the bit seats with a knock, the thread grinds in steps (a
    click at each catch, over the low rub of steel in steel) that come quicker as it loosens, and the
    screw comes free with a light ring and a rattle."""
    r = rng(seed)
    catches = []
    at, step = 0.05, period
    for _ in range(count):
        catches.append(at)
        at += step
        step *= speedup
    free_at = at
    length = free_at + 0.3
    seat = click(r, 0.05, 600, 5000, 0.003) + 0.8 * sine(210, 0.05) * decay(0.05, 0.012)
    parts = [(seat, 0, 0.9)]
    for i, c in enumerate(catches):
        g = 0.55 + 0.35 * r.random()
        tick = click(r, 0.03, 1800, 8000, 0.0009) + 0.4 * sine(tone * r.uniform(0.97, 1.03), 0.03) * decay(0.03, 0.004)
        parts.append((tick, c + r.uniform(-0.004, 0.004), g))
    rub_len = free_at - 0.05
    rt = times(rub_len)
    # The rub swells as each catch is passed.
    turn = 0.45 + sum(np.exp(-((rt - (c - 0.05)) / 0.014) ** 2) for c in catches)
    rub = filt(brown(rub_len, r) + 0.3 * noise(rub_len, r), bp(rub_band[0], 0.8), lp(rub_band[1])) * turn
    rub = fade(rub, 0.04, 0.06)
    parts.append((rub, 0.05, 0.22))
    ring = partials(0.3, [(tone * 1.7, 1.0, 0.06), (tone * 2.9, 0.5, 0.035), (tone * 4.6, 0.3, 0.02)])
    parts.append((ring, free_at, 0.25))
    parts.append((impulses(r, 0.3, 5, 0.12, 2000, 9000), free_at + 0.01, 0.35))
    out = mix(length, *parts)
    return little_room(out, r, 0.04, 0.15)


def unscrew_1():
    return unscrew(121, 0.06, 8, 0.93, 1700, (600, 1400))


def unscrew_2():
    return unscrew(122, 0.075, 6, 0.9, 1300, (450, 1100))


def unscrew_3():
    return unscrew(123, 0.05, 10, 0.95, 2100, (700, 1700))


def whoosh(r, seconds, lo, hi, tau_in, tau_out):
    """Air moved by a tool taken up: noise whose band opens and closes."""
    t = times(seconds)
    env = (1 - np.exp(-t / tau_in)) * np.exp(-t / tau_out)
    return filt(noise(seconds, r), hp(lo), lp(hi)) * env


def wire_cutter_draw():
    r = rng(131)
    length = 0.55
    swish = whoosh(r, 0.35, 900, 5000, 0.05, 0.08)
    handles = click(r, 0.2, 800, 6000, 0.0015) + 0.4 * partials(0.2, [(1450, 1.0, 0.03), (2320, 0.6, 0.02)])
    clink = partials(0.25, [(4300, 1.0, 0.06), (6450, 0.6, 0.035), (9100, 0.3, 0.02)]) + click(r, 0.25, 4000, 12000, 0.0006)
    return little_room(mix(length, (swish, 0, 0.5), (handles, 0.2, 0.7), (clink, 0.29, 0.35)), r)


def screwdriver_draw():
    r = rng(132)
    length = 0.5
    swish = whoosh(r, 0.3, 1500, 8000, 0.04, 0.07)
    tap = click(r, 0.1, 300, 3000, 0.002) + 0.8 * sine(glide(420, 360, 0.1), 0.1) * decay(0.1, 0.012)
    tink = partials(0.28, [(5200, 1.0, 0.07), (7930, 0.5, 0.04), (10100, 0.3, 0.02)])
    return little_room(mix(length, (swish, 0, 0.45), (tap, 0.2, 0.8), (tink, 0.202, 0.3)), r)


def meter_clack(r, seconds=0.08):
    """The plastic case of a meter set down: a dull knock with a hollow resonance."""
    knock = filt(click(r, seconds, 200, 3500, 0.003), peak(650, 9, 3), peak(1300, 5, 3))
    return knock + 0.5 * sine(glide(320, 260, seconds), seconds) * decay(seconds, 0.01)


def meter_beep(seconds, hz):
    tone = additive(hz, seconds, 5, slope=1.6)
    return tone * adsr(seconds, 0.004, 0.05, 0.8, 0.015)


def multimeter_draw_1():
    r = rng(141)
    length = 0.32
    return little_room(mix(length, (meter_clack(r), 0, 1.0), (meter_beep(0.1, 2700), 0.12, 0.22)), r)


def multimeter_draw_2():
    r = rng(142)
    length = 0.36
    return little_room(mix(length, (meter_clack(r), 0, 0.9), (meter_clack(r), 0.07, 0.7),
                           (meter_beep(0.05, 3300), 0.16, 0.22), (meter_beep(0.05, 3300), 0.25, 0.22)), r)


def jammer_draw():
    r = rng(151)
    length = 0.7
    clack = filt(click(r, 0.12, 150, 2500, 0.004), peak(420, 9, 2.5)) + 0.7 * sine(glide(210, 170, 0.12), 0.12) * decay(0.12, 0.02)
    sweep_len = 0.42
    f = glide(300, 1400, sweep_len) * (1 + 0.03 * np.sin(2 * np.pi * 31 * times(sweep_len)))
    sweep = additive(f, sweep_len, 4, slope=2) * adsr(sweep_len, 0.03, 0.2, 0.7, 0.12)
    static = filt(noise(0.5, r), hp(900), lp(5000)) * (0.6 + 0.4 * np.sin(2 * np.pi * 63 * times(0.5))) * adsr(0.5, 0.05, 0.2, 0.6, 0.25)
    return little_room(mix(length, (clack, 0, 1.0), (sweep, 0.06, 0.22), (static, 0.1, 0.12)), r)


def knob(seed, bright):
    """A rotary switch clicking through a detent: two quick clicks (the spring and the stop), the
    plastic knob's knock and, when bright, a tiny metal ring of the contact."""
    r = rng(seed)
    length = 0.12
    first = click(r, length, 3000 if bright else 900, 11000 if bright else 5000, 0.0007)
    second = click(r, length, 4000 if bright else 700, 12000 if bright else 4200, 0.0006)
    body_hz = 3400 if bright else 1500
    body = partials(length, [(body_hz, 1.0, 0.006), (body_hz * 1.6, 0.4, 0.004)])
    knock = sine(glide(300 if bright else 240, 200, length), length) * decay(length, 0.012)
    gap = 0.017 if bright else 0.012
    return little_room(mix(length, (first, 0, 0.9), (body, 0, 0.25), (second, gap, 0.6 if bright else 0.5),
                           (knock, gap if not bright else 0, 0.25 if bright else 0.55)), r, 0.02, 0.12)


def jammer_button_1():
    return knob(161, True)


def jammer_button_2():
    return knob(162, False)


def bomb_beep(seconds, hz=2400):
    """The bomb's piezo beep: a bright, slightly square tone with soft edges."""
    return additive(hz, seconds, 7, slope=1.4) * adsr(seconds, 0.004, 0.08, 0.85, 0.012)


def beep():
    return mix(0.14, (bomb_beep(0.12), 0, 1.0))


def beepx2():
    return mix(0.34, (bomb_beep(0.12), 0, 1.0), (bomb_beep(0.12), 0.2, 1.0))


def beepx4():
    return mix(0.5, *[(bomb_beep(0.08), i * 0.14, 1.0) for i in range(4)])


def explosion():
    """The blast, in stereo: a crack, the chest thump of the pressure wave and the burst of noise, then
    a rolling rumble and debris falling in both ears."""
    r = rng(171)
    length = 3.2
    crack = filt(noise(0.05, r, 2), hp(800)) * decay(0.05, 0.004, attack=0.0002)[:, None]
    thump = sine(glide(85, 26, 0.9, tau=0.18), 0.9) * decay(0.9, 0.25, attack=0.002)
    blast = filt(noise(0.8, r, 2), lp(3500), lp(3500)) * decay(0.8, 0.13, attack=0.001)[:, None]
    rl = 3.0
    rumble = np.stack([brown(rl, r), brown(rl, r)], axis=1)
    rumble = filt(rumble, lp(180), lp(180), hp(25)) * (adsr(rl, 0.08, 0.9, 0.35, 1.6) * (1 + 0.3 * np.sin(2 * np.pi * 5.5 * times(rl))))[:, None]
    debris = np.zeros((samples(2.2), 2))
    for at in np.sort(r.uniform(0.1, 2.0, 60)):
        g = np.exp(-at / 0.7) * r.uniform(0.3, 1.0)
        c = click(r, 0.03, 1500, 9000, r.uniform(0.0005, 0.002))
        place(debris, pan(c, r.uniform(-0.9, 0.9)), at, g)
    wet = convolve(mix(length, (crack, 0, 1.0), (blast, 0, 0.8)), room(1.6, r, 0.35, 4000), circular=False)
    out = mix(length, (crack, 0, 1.0), (stereo(thump), 0, 1.4), (blast, 0, 0.9), (rumble, 0.02, 0.9),
              (debris, 0.15, 0.35), (wet, 0, 0.25))
    return fade(soft_clip(out / np.max(np.abs(out)) * 1.2, 1.5), 0, 0.3)


def error():
    """A refused action: a low, buzzing double pulse, unmistakably not a tool sound."""
    length = 0.36
    r = rng(181)
    def buzz(hz, secs):
        tone = additive(hz, secs, 30, slope=1.0) + additive(hz * 1.05, secs, 30, slope=1.0)
        return filt(tone, lp(1800)) * adsr(secs, 0.004, 0.1, 0.8, 0.02)
    return little_room(mix(length, (buzz(140, 0.13), 0, 0.5), (buzz(110, 0.17), 0.16, 0.5)), r, 0.03, 0.15)


# ---- new cues -------------------------------------------------------------------------------------

def wire_spark():
    """The cut ends springing apart with a small electric spark: a crack, a dense crackle with a short
    mains-like buzz, and a fizz dying away."""
    r = rng(191)
    length = 0.4
    crack = click(r, 0.03, 2500, 16000, 0.0005)
    crackle = impulses(r, 0.2, 45, 0.12, 2500, 14000, 0.0003) * np.exp(-times(0.2) / 0.06)
    zz_len = 0.09
    zz = filt(noise(zz_len, r), hp(1200), lp(7000)) * (0.5 + 0.5 * np.sign(np.sin(2 * np.pi * 120 * times(zz_len)))) * decay(zz_len, 0.03)
    fizz = filt(noise(0.35, r), hp(4500)) * decay(0.35, 0.07, attack=0.01)
    return mix(length, (crack, 0, 1.0), (crackle, 0.004, 0.7), (zz, 0.006, 0.35), (fizz, 0.01, 0.25))


def refuse():
    """A segment that may not be cut: two soft, muted knocks stepping down, like a felt mallet on
    wood; quiet in character, nothing like the error buzz."""
    r = rng(192)
    length = 0.34
    def knock(hz):
        tone = partials(0.2, [(hz, 1.0, 0.05), (hz * 2.01, 0.25, 0.025), (hz * 3.9, 0.08, 0.012)], attack=0.004)
        return filt(tone + 0.3 * click(r, 0.2, 300, 2500, 0.002), lp(2500))
    return little_room(mix(length, (knock(520), 0, 0.9), (knock(392), 0.11, 0.8)), r, 0.03, 0.15)


def screw_drop():
    """A screw falling on the metal case, in stereo: a bright first hit, a few bounces each lower and
    quicker, then a short rattle as it settles; the case answers each hit with a dull ring."""
    r = rng(193)
    length = 1.0
    out = np.zeros((samples(length), 2))
    at, gap, g, p = 0.0, 0.2, 1.0, -0.2
    screw_modes = [(4100, 1.0, 0.05), (6720, 0.6, 0.03), (9350, 0.35, 0.018)]
    case_modes = [(310, 1.0, 0.05), (585, 0.6, 0.04), (1130, 0.3, 0.025)]
    for i in range(5):
        hit = click(r, 0.25, 2500, 14000, 0.0005)
        ring = partials(0.25, [(f * r.uniform(0.99, 1.01), a, tau * (1 - 0.12 * i)) for f, a, tau in screw_modes])
        case = partials(0.25, case_modes)
        s = hit * 0.8 + ring * 0.35 + case * 0.25 * (1 - 0.15 * i)
        place(out, pan(s, p), at, g)
        at += gap
        gap *= 0.62
        g *= 0.55
        p += 0.08
    rattle = impulses(r, 0.3, 12, 0.16, 3000, 12000) * np.exp(-times(0.3) / 0.07)
    place(out, pan(rattle, p), at, 0.2)
    wet = convolve(out, room(0.5, r, 0.09, 7000))
    return out + 0.15 * wet / np.max(np.abs(wet)) * np.max(np.abs(out))


def lid_lift():
    """A metal lid lifted off and set aside, in stereo: it unsticks with a click, scrapes the rim as it
    comes up (the plate ringing faintly), travels, and is set down with a soft clank that rings out."""
    r = rng(194)
    length = 1.05
    plate = [(182, 1.0, 0.18), (415, 0.7, 0.12), (733, 0.5, 0.09), (1190, 0.35, 0.06), (1870, 0.2, 0.04)]
    unstick = click(r, 0.3, 1500, 9000, 0.0008) + 0.25 * partials(0.3, plate)
    scrape_len = 0.28
    scrape = filt(noise(scrape_len, r), bp(2300, 2.5), peak(1200, 8, 3)) * adsr(scrape_len, 0.03, 0.1, 0.7, 0.12)
    scrape *= 0.7 + 0.3 * np.sin(2 * np.pi * 37 * times(scrape_len))
    lift_ring = partials(0.6, [(f * 1.02, a, tau) for f, a, tau in plate]) * adsr(0.6, 0.05, 0.3, 0.5, 0.4)
    clank = click(r, 0.5, 400, 6000, 0.002) + 0.8 * partials(0.5, [(f * 0.98, a, tau * 1.4) for f, a, tau in plate])
    clank = filt(clank, lp(5000))
    parts = [(pan(unstick, -0.25), 0, 0.7), (pan(scrape, -0.15), 0.02, 0.35), (pan(lift_ring, -0.1), 0.03, 0.12),
             (pan(clank, 0.45), 0.58, 0.8)]
    dry = mix(length, *parts)
    wet = convolve(dry, room(0.6, r, 0.1, 6000))
    return fade(dry + 0.18 * wet / np.max(np.abs(wet)) * np.max(np.abs(dry)), 0, 0.05)


def led_change():
    """An LED changing state: the tiny tick of a relay, the armature pulled in and its contact
    bouncing once."""
    r = rng(195)
    length = 0.07
    pull = click(r, length, 2000, 9000, 0.0005)
    bounce = click(r, length, 2800, 10000, 0.0004)
    body = partials(length, [(1150, 1.0, 0.005), (2900, 0.5, 0.003)])
    return mix(length, (pull, 0, 1.0), (body, 0, 0.3), (bounce, 0.0045, 0.45))


def bell(hz, seconds, r, bright=1.0):
    """A soft, sweet bell: mostly harmonic partials with one gentle inharmonic one, the highest dying
    first, and a felt mallet's tick."""
    modes = [(hz, 1.0, 0.55), (hz * 2.0, 0.45 * bright, 0.32), (hz * 3.0, 0.18 * bright, 0.2),
             (hz * 2.76, 0.12, 0.25), (hz * 4.07, 0.06 * bright, 0.12)]
    tone = partials(seconds, modes, attack=0.002)
    return tone + 0.05 * click(r, seconds, 2000, 9000, 0.001)


def defused_chime():
    """The bomb made safe: a warm rising arpeggio (D major, an answer to the music's minor key) that
    settles on a high, held D, spread across the stereo field with a soft room."""
    r = rng(196)
    length = 1.6
    notes = [(587.33, 0.0, -0.45), (739.99, 0.11, -0.15), (880.0, 0.22, 0.15), (1174.66, 0.34, 0.45)]
    parts = [(pan(bell(hz, 1.25, r), p), at, 0.8 if i < 3 else 1.0) for i, (hz, at, p) in enumerate(notes)]
    # A low D under the last note, so the chime ends on a full chord.
    parts.append((pan(bell(293.66, 1.2, r, 0.5), 0.0), 0.34, 0.35))
    dry = mix(length, *parts)
    wet = convolve(dry, room(1.2, r, 0.28, 7000))
    return fade(dry + 0.35 * wet / np.max(np.abs(wet)) * np.max(np.abs(dry)), 0, 0.25)


def timer_blink():
    """The frozen timer's blink: a soft, round beep, gentler than the bomb's own piezo."""
    length = 0.14
    tone = sine(1320, length) + 0.18 * sine(2640, length)
    return tone * adsr(length, 0.008, 0.04, 0.6, 0.05)


EFFECTS = {
    "general_select": general_select,
    "wire_cut_1": wire_cut_1, "wire_cut_2": wire_cut_2, "wire_cut_3": wire_cut_3,
    "wire_cutter_draw": wire_cutter_draw,
    "unscrew_1": unscrew_1, "unscrew_2": unscrew_2, "unscrew_3": unscrew_3,
    "screwdriver_draw": screwdriver_draw,
    "multimeter_draw_1": multimeter_draw_1, "multimeter_draw_2": multimeter_draw_2,
    "jammer_draw": jammer_draw,
    "jammer_button_1": jammer_button_1, "jammer_button_2": jammer_button_2,
    "beep": beep, "beepx2": beepx2, "beepx4": beepx4,
    "explosion": explosion,
    "error": error,
    "wire_spark": wire_spark, "refuse": refuse, "screw_drop": screw_drop, "lid_lift": lid_lift,
    "led_change": led_change, "defused_chime": defused_chime, "timer_blink": timer_blink,
}
