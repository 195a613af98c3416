"""Small synthesis toolkit for the game's sounds: oscillators, envelopes, noise and filters at 48 kHz.

Signals are float64 numpy arrays, mono (n,) or stereo (n, 2). Filters are applied in the frequency
domain with the exact response of a causal biquad cascade, so a long signal costs one FFT; with
circular=True the filtering wraps around the end, which is what a seamless music loop needs.
"""

import numpy as np

SR = 48000


def samples(seconds):
    return int(round(seconds * SR))


def times(seconds):
    return np.arange(samples(seconds)) / SR


def rng(seed):
    return np.random.default_rng(seed)


# ---- envelopes ------------------------------------------------------------------------------------

def decay(seconds, tau, attack=0.0005):
    """An exponential decay with time constant tau after a short linear attack (no click)."""
    t = times(seconds)
    env = np.exp(-t / tau)
    if attack > 0:
        env *= np.clip(t / attack, 0, 1)
    return env


def adsr(seconds, attack, decay_s, sustain, release):
    """Attack, decay to sustain, then release over the last `release` seconds."""
    t = times(seconds)
    env = np.where(t < attack, t / max(attack, 1e-6),
                   sustain + (1 - sustain) * np.exp(-(t - attack) / max(decay_s, 1e-6)))
    if release > 0:
        env *= np.clip((seconds - t) / release, 0, 1)
    return env


def fade(x, fade_in=0.0, fade_out=0.0):
    n = len(x)
    g = np.ones(n)
    a, b = samples(fade_in), samples(fade_out)
    if a:
        g[:a] = np.sin(np.linspace(0, np.pi / 2, a)) ** 2
    if b:
        g[n - b:] *= np.cos(np.linspace(0, np.pi / 2, b)) ** 2
    return x * (g[:, None] if x.ndim == 2 else g)


# ---- oscillators ----------------------------------------------------------------------------------

def phase_of(freq, n):
    """Phase in cycles for a constant frequency or a per-sample frequency array."""
    if np.isscalar(freq):
        return np.arange(n) * (freq / SR)
    return np.cumsum(np.asarray(freq)) / SR


def sine(freq, seconds, phase=0.0):
    n = samples(seconds)
    return np.sin(2 * np.pi * (phase_of(freq, n) + phase))


def glide(f0, f1, seconds, tau=None):
    """A per-sample frequency falling (or rising) from f0 to f1, exponentially with time constant tau."""
    t = times(seconds)
    if tau is None:
        return f0 * (f1 / f0) ** (t / seconds)
    return f1 + (f0 - f1) * np.exp(-t / tau)


def additive(freq, seconds, harmonics, cutoff=None, slope=1.0, phases=None):
    """A band-limited harmonic tone: harmonic k at amplitude 1/k**slope, softly rolled off above cutoff
    (a number or a per-sample array), never above 18 kHz."""
    n = samples(seconds)
    ph = phase_of(freq, n)
    f_ref = freq if np.isscalar(freq) else float(np.mean(freq))
    out = np.zeros(n)
    for k in range(1, harmonics + 1):
        if k * f_ref > 18000:
            break
        amp = 1.0 / k ** slope
        if cutoff is not None:
            amp = amp / np.sqrt(1 + (k * f_ref / np.asarray(cutoff)) ** 4)
        p = 0.0 if phases is None else phases[k % len(phases)]
        out += amp * np.sin(2 * np.pi * (k * ph + p))
    return out


def partials(seconds, modes, attack=0.0005):
    """A struck body: modes are (frequency, amplitude, decay time constant) triples."""
    t = times(seconds)
    out = np.zeros(len(t))
    for f, a, tau in modes:
        out += a * np.sin(2 * np.pi * f * t) * np.exp(-t / tau)
    return out * np.clip(t / attack, 0, 1) if attack > 0 else out


def noise(seconds, r, channels=1):
    n = samples(seconds)
    return r.standard_normal((n, channels) if channels > 1 else n)


def brown(seconds, r):
    x = np.cumsum(r.standard_normal(samples(seconds)))
    x -= np.linspace(x[0], x[-1], len(x))  # no drift, so it can start and end at rest
    return x / (np.std(x) + 1e-12)


# ---- filters --------------------------------------------------------------------------------------

def biquad(kind, f0, q=0.7071, gain_db=0.0):
    """Coefficients (b, a) of one RBJ biquad: lowpass, highpass, bandpass (0 dB peak), peak, notch."""
    w0 = 2 * np.pi * min(f0, SR * 0.49) / SR
    cw, alpha = np.cos(w0), np.sin(w0) / (2 * q)
    if kind == "lowpass":
        b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "highpass":
        b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "bandpass":
        b = [alpha, 0.0, -alpha]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == "peak":
        A = 10 ** (gain_db / 40)
        b = [1 + alpha * A, -2 * cw, 1 - alpha * A]
        a = [1 + alpha / A, -2 * cw, 1 - alpha / A]
    elif kind == "notch":
        b = [1.0, -2 * cw, 1.0]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    else:
        raise ValueError(f"unknown biquad kind {kind}")
    return np.array(b), np.array(a)


def lp(f, q=0.7071):
    return biquad("lowpass", f, q)


def hp(f, q=0.7071):
    return biquad("highpass", f, q)


def bp(f, q=1.0):
    return biquad("bandpass", f, q)


def peak(f, gain_db, q=1.0):
    return biquad("peak", f, q, gain_db)


def _response(stages, n):
    z1 = np.exp(-2j * np.pi * np.arange(n // 2 + 1) / n)
    h = np.ones(n // 2 + 1, dtype=complex)
    for b, a in stages:
        h *= (b[0] + b[1] * z1 + b[2] * z1 * z1) / (a[0] + a[1] * z1 + a[2] * z1 * z1)
    return h


def filt(x, *stages, circular=False):
    """Runs x through a cascade of biquads. Not circular: the output keeps x's length (a sound's buffer
    holds its own tail); circular: the response wraps from the end into the start."""
    if not stages:
        return x
    n = len(x) if circular else len(x) + SR // 2
    h = _response(stages, n)
    if x.ndim == 2:
        h = h[:, None]
    y = np.fft.irfft(np.fft.rfft(x, n, axis=0) * h, n, axis=0)
    return y[:len(x)]


def convolve(x, ir, circular=False):
    """Convolution by FFT; circular wraps the tail into the start."""
    n = len(x) if circular else len(x) + len(ir)
    if x.ndim == 2 and ir.ndim == 2:
        y = np.fft.irfft(np.fft.rfft(x, n, axis=0) * np.fft.rfft(ir, n, axis=0), n, axis=0)
    elif x.ndim == 2:
        y = np.fft.irfft(np.fft.rfft(x, n, axis=0) * np.fft.rfft(ir, n)[:, None], n, axis=0)
    else:
        y = np.fft.irfft(np.fft.rfft(x, n) * np.fft.rfft(ir, n), n)
    return y if circular else y[:len(x)]


def room(seconds, r, decay_tau, damp_hz=6000.0, early=()):
    """A stereo room response: decorrelated decaying noise, darker as it dies, plus early reflections
    (delay seconds, gain) pairs."""
    n = samples(seconds)
    t = np.arange(n) / SR
    ir = r.standard_normal((n, 2)) * np.exp(-t / decay_tau)[:, None]
    # Brighter at first, duller later: blend a lowpassed copy in over time.
    dark = filt(ir, lp(damp_hz * 0.35), lp(damp_hz * 0.35))
    mix = np.clip(t / (decay_tau * 2), 0, 1)[:, None]
    ir = filt(ir, lp(damp_hz)) * (1 - mix) + dark * mix
    ir[:samples(0.004)] *= np.linspace(0, 1, samples(0.004))[:, None]
    ir /= np.sqrt(np.sum(ir ** 2) / 2)
    for delay, g in early:
        k = samples(delay)
        if k < n:
            ir[k, 0] += g
            ir[min(n - 1, k + samples(0.0013)), 1] += g * 0.9
    return ir


# ---- placement ------------------------------------------------------------------------------------

def pan(x, position):
    """Mono to stereo, equal power; position -1 (left) .. 1 (right)."""
    a = (position + 1) * np.pi / 4
    return np.stack([x * np.cos(a), x * np.sin(a)], axis=1)


def stereo(x):
    return x if x.ndim == 2 else np.stack([x, x], axis=1)


def place(buffer, x, at, gain=1.0, wrap=False):
    """Adds x into buffer from `at` seconds on; with wrap, whatever runs past the end continues at the
    start (a looping piece); otherwise it is cut."""
    start = samples(at)
    n = len(buffer)
    if x.ndim == 1 and buffer.ndim == 2:
        x = stereo(x)
    x = x * gain
    if wrap:
        start %= n
        pos = 0
        while pos < len(x):
            take = min(len(x) - pos, n - start)
            buffer[start:start + take] += x[pos:pos + take]
            pos += take
            start = 0
    else:
        if start < 0:
            x, start = x[-start:], 0
        if start >= n or len(x) == 0:
            return
        take = min(len(x), n - start)
        buffer[start:start + take] += x[:take]


def soft_clip(x, drive=1.0):
    return np.tanh(x * drive) / np.tanh(drive)


def mix(length, *parts):
    """Sums (signal, at, gain) parts into one buffer of `length` seconds (stereo if any part is)."""
    channels = 2 if any(p[0].ndim == 2 for p in parts) else 1
    out = np.zeros((samples(length), 2)) if channels == 2 else np.zeros(samples(length))
    for sig, at, gain in parts:
        place(out, sig, at, gain)
    return out


def limit(x, ceiling, radius=0.002):
    """A look-ahead peak limiter: no sample ends above `ceiling`; the gain dips smoothly over a few
    milliseconds around each peak, which shaves transients without touching the rest."""
    level = np.abs(x).max(axis=1) if x.ndim == 2 else np.abs(x)
    g = np.minimum(1.0, ceiling / np.maximum(level, 1e-12))
    r = max(1, samples(radius))
    padded = np.pad(g, r, constant_values=1.0)
    lowest = np.lib.stride_tricks.sliding_window_view(padded, 2 * r + 1).min(axis=1)
    h = max(1, r // 2)
    kernel = np.ones(2 * h + 1) / (2 * h + 1)
    smooth = np.convolve(np.pad(lowest, h, constant_values=1.0), kernel, mode="valid")
    return x * (smooth[:, None] if x.ndim == 2 else smooth)
