"""The training lesson's voice and its timeline.

Each line is spoken by Festival with its HTS voice (voice_cmu_us_slt_arctic_hts), cleaned of rumble,
given short silences at both ends and brought to 48 kHz. The lesson's timeline
(content/timelines/training.json) is then written from the lengths of the files, so the subtitles, the
holds at the four tasks, the camera's moves between the bombs and the end of the lesson always follow
the voice:

- a line's subtitle shows when its audio starts and is cleared when the audio ends; the next line
  starts half a second later;
- a task line keeps its subtitle up while the lesson holds: the hold comes 0.3 s after the line ends,
  and the line that praises the done task starts 0.5 s after the hold lets go;
- after the praise, the next bomb is switched on 0.5 s after the subtitle clears, the menu follows it
  0.2 s later, the camera takes 3 s to get there, the tool is chosen on arrival and the next line
  starts 0.3 s after that;
- a line with several subtitles (the last one) shows each when its part of the audio begins; the
  lesson ends 1.2 s after the last line, and the timeline 1.5 s after that.
"""

import json
import os
import subprocess
import wave

import numpy as np

from dsp import SR, filt, hp, samples
from lines import LINES


LEAD_IN, LEAD_OUT, BETWEEN_PARTS = 0.05, 0.15, 0.35
VOICE = "(voice_cmu_us_slt_arctic_hts)"


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 1:
            raise SystemExit(f"{path}: Festival wrote an unexpected format")
        rate = w.getframerate()
        x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
    return x, rate


def to_48k(x, rate, tmp):
    if rate == SR:
        return x
    src, dst = os.path.join(tmp, "v_in.f32"), os.path.join(tmp, "v_out.f32")
    x.astype("<f4").tofile(src)
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "f32le", "-ar", str(rate), "-ac", "1",
                    "-i", src, "-af", f"aresample={SR}:resampler=soxr:precision=28", "-f", "f32le", dst], check=True)
    return np.fromfile(dst, dtype="<f4").astype(np.float64)


def trim_silence(x, threshold=0.003):
    """Festival leaves some silence around an utterance; cut it to a few milliseconds so the pads set it."""
    loud = np.nonzero(np.abs(x) > threshold)[0]
    if len(loud) == 0:
        raise SystemExit("Festival wrote silence")
    keep = samples(0.01)
    return x[max(0, loud[0] - keep):loud[-1] + keep]


def speak(line, tmp):
    """The line's audio (mono, 48 kHz) and the times, from its start, at which each subtitle begins."""
    pieces, starts, at = [], [], LEAD_IN
    for i, text in enumerate(line.parts):
        txt, wav = os.path.join(tmp, "line.txt"), os.path.join(tmp, "line.wav")
        with open(txt, "w") as f:
            f.write(text + "\n")
        subprocess.run(["text2wave", "-eval", VOICE, txt, "-o", wav], check=True, capture_output=True)
        x, rate = read_wav(wav)
        x = trim_silence(to_48k(x, rate, tmp))
        if i:
            pieces.append(np.zeros(samples(BETWEEN_PARTS)))
            at += BETWEEN_PARTS
        starts.append(round(at, 2) if i else 0.0)  # the first subtitle shows with the clip
        pieces.append(x)
        at += len(x) / SR
    x = np.concatenate([np.zeros(samples(LEAD_IN)), *pieces, np.zeros(samples(LEAD_OUT))])
    # Rumble and DC out; the voice has nothing below 70 Hz worth keeping.
    x = filt(x, hp(70), hp(70))
    fades = samples(0.004)
    x[:fades] *= np.linspace(0, 1, fades)
    x[-fades:] *= np.linspace(1, 0, fades)
    return x, starts if len(line.subtitles) > 1 else [0.0]


# ---- the lesson's timeline ------------------------------------------------------------------------

CAMERA_STOPS = [[0, 0, 0], [4.0, 0, 0], [8.0, 0, 0], [12.0, 0, 0]]
TOOL_AT_BOMB = {2: 3, 3: 1, 4: 2}   # the tool the menu picks when the camera reaches a bomb
MOVE_SECONDS = 3.0


def r2(t):
    return round(t + 1e-9, 2)


def plan(lengths):
    """The timeline's events from each line's length: see the module's notes."""
    dialogue, subtitles, camera, bombs, menu, holds = [], [], [[0, CAMERA_STOPS[0]]], {}, [], {}
    t, bomb, end = 0.5, 1, None
    for line in LINES:
        length, starts = lengths[line.name]
        dialogue.append((r2(t), f"audio/training/{line.name}.ogg"))
        for text, offset in zip(line.subtitles, starts):
            subtitles.append((r2(t + offset), text))
        done = t + length
        if line.kind == "task":
            holds[bomb] = r2(done + 0.3)
            t = done + 0.8
            continue
        subtitles.append((r2(done), ""))
        if line.kind == "move":
            bomb += 1
            leave = done + 0.5
            bombs[bomb] = r2(leave)
            camera.append([r2(leave), CAMERA_STOPS[bomb - 2]])
            camera.append([r2(leave + MOVE_SECONDS), CAMERA_STOPS[bomb - 1]])
            menu.append((r2(leave + 0.2), "field", f"bomb{bomb}", True))
            menu.append((r2(leave + MOVE_SECONDS), "operation", "ChangeTool", TOOL_AT_BOMB[bomb]))
            t = leave + MOVE_SECONDS + 0.3
        elif line.kind == "last":
            end = done
        else:
            t = done + 0.5
    finished = r2(end + 1.2)
    duration = r2(finished + 1.5)
    return dict(dialogue=dialogue, subtitles=subtitles, camera=camera, bombs=bombs, menu=menu, holds=holds,
                finished=finished, duration=duration)


def num(v):
    return json.dumps(v)


def write_timeline(path, lengths):
    p = plan(lengths)
    d = p["duration"]
    out = ['{', f'  "duration": {num(d)},', '  "tracks": [']
    keys = ",\n".join(f'        {{"time": {num(k[0])}, "position": {json.dumps(k[1])}}}' for k in p["camera"])
    out.append(f'    {{"type": "animation", "name": "Camera from bomb to bomb", "binding": "CameraRig", "keys": [\n{keys} ] }},')
    for bomb in (2, 3, 4):
        out.append(f'    {{"type": "activation", "name": "Bomb{bomb} on the bench", "binding": "Bomb{bomb}", '
                   f'"postPlayback": "leave", "clips": [\n        {{"start": 0, "end": 0.1}},\n'
                   f'        {{"start": {num(p["bombs"][bomb])}, "end": {num(d)}}} ] }},')
    clips = ",\n".join(f'        {{"time": {num(t)}, "clip": "{c}"}}' for t, c in p["dialogue"])
    out.append(f'    {{"type": "audio", "name": "Dialogue", "binding": "CM vcam1", "clips": [\n{clips} ] }},')
    marks = ",\n".join(f'        {{"time": {num(t)}, "component": "Text", "field": "text", "value": {json.dumps(s)}}}'
                       for t, s in p["subtitles"])
    out.append(f'    {{"type": "signal", "name": "Subtitles", "binding": "LevelMenu/Subtitles/Line", "markers": [\n{marks} ] }},')
    menu = []
    for t, kind, what, value in p["menu"]:
        if kind == "field":
            menu.append(f'        {{"time": {num(t)}, "component": "InGameMenu", "field": "{what}", "value": {json.dumps(value)}}}')
        else:
            menu.append(f'        {{"time": {num(t)}, "component": "InGameMenu", "operation": "{what}", "argument": {value}}}')
    out.append('    {"type": "signal", "name": "Menu follows the bomb", "binding": "LevelMenu", "markers": [\n'
               + ",\n".join(menu) + ' ] },')
    for task in (1, 2, 3, 4):
        out.append(f'    {{"type": "signal", "name": "Hold at task {task}", "binding": "Bomb{task}", "markers": [\n'
                   f'        {{"time": {num(p["holds"][task])}, "component": "BombRig", "field": "timelinePaused", "value": true}} ] }},')
    out.append('    {"type": "signal", "name": "End of the lesson", "binding": "Bomb4", "markers": [\n'
               f'        {{"time": {num(p["finished"])}, "component": "BombRig", "field": "trainingFinished", "value": true}} ] }}')
    out += ['  ]', '}']
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
