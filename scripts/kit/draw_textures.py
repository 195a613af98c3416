#!/usr/bin/python3
# Draws the bomb kit's textures (labels, boards, brushed metal) as PNGs with Pillow, into the folder
# given as the only argument. make_kit.py (inside Blender) loads them and packs them into the .glb files.
# Every texture stays at most 512 x 512 and most are 256 or smaller, so the kit stays small.
# Regions shared by several meshes (atlases) are written to atlas.json as UV rectangles
# [u0, v0, u1, v1] with v measured from the image's bottom edge, as Blender's UVs are.
import json
import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIR = '/usr/share/fonts/truetype/dejavu'
OUT = sys.argv[1] if len(sys.argv) > 1 else 'kit-textures'
ATLAS = {}


def font(size, style='Bold'):
    names = {
        'Bold': 'DejaVuSans-Bold.ttf',
        'Book': 'DejaVuSans.ttf',
        'Mono': 'DejaVuSansMono-Bold.ttf',
        'Cond': 'DejaVuSansCondensed-Bold.ttf',
        'Serif': 'DejaVuSerif-Bold.ttf',
    }
    return ImageFont.truetype(os.path.join(FONT_DIR, names[style]), size)


def region(name, image, box):
    """Records box (left, top, right, bottom, pixels) of image as a UV rectangle."""
    w, h = image.size
    left, top, right, bottom = box
    ATLAS[name] = [left / w, 1 - bottom / h, right / w, 1 - top / h]


def save(image, name):
    image.save(os.path.join(OUT, name + '.png'), optimize=True)


def text_c(d, xy, s, f, fill):
    """Text centred on xy."""
    d.text(xy, s, font=f, fill=fill, anchor='mm')


def noise_streaks(w, h, base, spread, streak_len, seed, vertical=False):
    rnd = random.Random(seed)
    img = Image.new('L', (w, h), base)
    px = img.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = max(0, min(255, base + rnd.randint(-spread, spread)))
    # Brushing: smear the noise along one axis.
    img = img.filter(ImageFilter.BoxBlur(0))
    kernel = (1, streak_len) if vertical else (streak_len, 1)
    img = img.resize((max(1, w // kernel[0]), max(1, h // kernel[1])), Image.BILINEAR).resize((w, h), Image.BILINEAR)
    return img


def brushed(name, tint, base, spread, seed):
    w = h = 256
    lum = noise_streaks(w, h, base, spread, 24, seed)
    fine = noise_streaks(w, h, 128, 40, 6, seed + 1)
    out = Image.new('RGB', (w, h))
    po, pl, pf = out.load(), lum.load(), fine.load()
    for y in range(h):
        for x in range(w):
            v = pl[x, y] + (pf[x, y] - 128) * 0.25
            po[x, y] = tuple(max(0, min(255, int(v * t))) for t in tint)
    save(out, name)


def galvanized():
    # Zinc spangle: soft cells of slightly different brightness.
    w = h = 256
    rnd = random.Random(7)
    img = Image.new('RGB', (w, h), (168, 172, 174))
    d = ImageDraw.Draw(img)
    for _ in range(160):
        x, y = rnd.randint(-20, w), rnd.randint(-20, h)
        r = rnd.randint(10, 34)
        g = rnd.randint(150, 196)
        pts = [(x + r * math.cos(a) * rnd.uniform(0.7, 1.1), y + r * math.sin(a) * rnd.uniform(0.7, 1.1))
               for a in [i * math.pi / 3.5 for i in range(7)]]
        d.polygon(pts, fill=(g, g + 3, g + 5))
    img = img.filter(ImageFilter.GaussianBlur(1.2))
    save(img, 'galvanized')


def plywood_and_label():
    # Upper 3/4: birch plywood grain (the pipe bomb's board). Lower 1/4: the printed tag on its back.
    w, h = 512, 512
    img = Image.new('RGB', (w, h), (206, 178, 132))
    d = ImageDraw.Draw(img)
    rnd = random.Random(11)
    for y in range(0, 384):
        wave = math.sin(y * 0.045) * 6 + math.sin(y * 0.21) * 2
        shade = int(14 * math.sin(y * 0.33 + math.sin(y * 0.05) * 3))
        for x in range(w):
            pass
        c = (206 + shade, 178 + shade, 132 + shade // 2)
        d.line([(0, y), (w, y + wave * 0.1)], fill=c)
    for _ in range(40):
        y = rnd.randint(0, 380)
        x = rnd.randint(0, w)
        d.ellipse([x - 18, y - 4, x + 18, y + 4], outline=(170, 138, 96))
    img = img.filter(ImageFilter.GaussianBlur(0.8))
    d = ImageDraw.Draw(img)
    region('plywood', img, (0, 0, 512, 384))
    # Printed tag: light paper, readable with no light on it (it is emissive in the model).
    d.rectangle([0, 384, 512, 512], fill=(236, 232, 218))
    d.rectangle([6, 390, 506, 506], outline=(40, 40, 40), width=4)
    d.rectangle([6, 390, 506, 424], fill=(200, 40, 30))
    text_c(d, (256, 407), 'PRESSURE VESSEL  -  HANDLE WITH CARE', font(20), (255, 255, 255))
    d.text((18, 432), 'ASSEMBLY  PX-6', font=font(18, 'Mono'), fill=(30, 30, 30))
    d.text((18, 458), 'CHARGE    6 x 1.2 kg', font=font(18, 'Mono'), fill=(30, 30, 30))
    d.text((18, 482), 'SERIAL', font=font(18, 'Mono'), fill=(30, 30, 30))
    d.rectangle([104, 480, 300, 500], outline=(120, 120, 120), width=2)
    d.rectangle([320, 432, 496, 500], outline=(120, 120, 120), width=2)
    region('pipes_tag', img, (0, 384, 512, 512))
    region('pipes_tag_blank', img, (320, 432, 496, 500))
    save(img, 'plywood_tag')


def back_plate_steel():
    # 512 x 256 back plate, and below it a 256 x 64 nameplate for the case's top.
    w, h = 512, 256
    sheet = Image.new('RGB', (w, h + 64), (218, 216, 204))
    img = Image.new('RGB', (w, h), (226, 222, 206))
    d = ImageDraw.Draw(img)
    d.rectangle([4, 4, w - 5, h - 5], outline=(50, 50, 50), width=5)
    d.rectangle([4, 4, w - 5, 50], fill=(40, 46, 56))
    text_c(d, (w // 2, 28), 'CONTROL UNIT  FX-220', font(28), (240, 240, 230))
    rows = [('MODEL', 'FX-220 / B'), ('SUPPLY', '12 V DC  2 A'), ('SERIAL', ''), ('BATCH', '07-114')]
    for i, (k, v) in enumerate(rows):
        y = 62 + i * 31
        d.text((20, y), k, font=font(20, 'Mono'), fill=(40, 40, 40))
        if v:
            d.text((130, y), v, font=font(20, 'Mono'), fill=(40, 40, 40))
        else:
            d.rectangle([128, y - 2, 300, y + 24], outline=(110, 110, 110), width=2)
    # Blank field kept free for a printed clue.
    d.rectangle([320, 64, 496, 186], fill=(244, 242, 232), outline=(110, 110, 110), width=2)
    # Warning triangle and a barcode.
    d.polygon([(24, 242), (50, 198), (76, 242)], fill=(240, 190, 20), outline=(20, 20, 20))
    text_c(d, (50, 228), '!', font(24), (20, 20, 20))
    d.text((86, 206), 'DO NOT OPEN', font=font(16, 'Cond'), fill=(160, 30, 20))
    d.text((86, 226), 'NO SERVICEABLE PARTS', font=font(12, 'Cond'), fill=(160, 30, 20))
    rnd = random.Random(3)
    x = 330
    while x < 494:
        bw = rnd.choice([2, 2, 3, 5])
        d.rectangle([x, 198, x + bw - 1, 236], fill=(20, 20, 20))
        x += bw + rnd.choice([2, 3])
    # Green "armed" lamp painted on; the plate is emissive, so it reads as a lit indicator.
    d.ellipse([262, 198, 298, 234], fill=(40, 230, 70), outline=(20, 60, 20), width=3)
    sheet.paste(img, (0, 0))
    region('steel_back', sheet, (0, 0, w, h))
    region('steel_back_blank', sheet, (320, 64, 496, 186))
    d = ImageDraw.Draw(sheet)
    d.rectangle([2, h + 2, 253, h + 61], outline=(60, 60, 60), width=3)
    text_c(d, (128, h + 22), 'FX-220', font(24), (40, 40, 40))
    text_c(d, (128, h + 47), 'ARMED WHEN LIT', font(13, 'Cond'), (150, 30, 20))
    region('steel_nameplate', sheet, (0, h, 256, h + 64))
    d.rectangle([262, h + 6, 506, h + 58], fill=(244, 242, 232), outline=(110, 110, 110), width=2)
    region('steel_top_blank', sheet, (256, h, 512, h + 64))
    save(sheet, 'steel_backplate')


def luggage_label():
    w, h = 256, 128
    img = Image.new('RGB', (w, h), (238, 234, 220))
    d = ImageDraw.Draw(img)
    d.rectangle([3, 3, w - 4, h - 4], outline=(30, 60, 120), width=4)
    d.rectangle([3, 3, w - 4, 32], fill=(30, 60, 120))
    text_c(d, (w // 2, 18), 'PROPERTY OF', font(18), (255, 255, 255))
    for i in range(3):
        y = 58 + i * 24
        d.line([(16, y), (w - 16, y)], fill=(140, 140, 150), width=2)
    region('briefcase_label', img, (0, 0, w, h))
    save(img, 'briefcase_label')


def ammo_stencil():
    w, h = 512, 256
    olive = (112, 118, 70)
    img = Image.new('RGB', (w, h), olive)
    d = ImageDraw.Draw(img)
    rnd = random.Random(5)
    for _ in range(900):  # worn paint
        x, y = rnd.randint(0, w), rnd.randint(0, h)
        g = rnd.randint(-10, 10)
        d.point((x, y), fill=(olive[0] + g, olive[1] + g, olive[2] + g))
    yellow = (236, 214, 92)
    text_c(d, (w // 2, 50), 'DEMOLITION CHARGES', font(40, 'Cond'), yellow)
    text_c(d, (w // 2, 100), 'M-24  BLOCK  8 EA', font(32, 'Cond'), yellow)
    text_c(d, (w // 2, 146), 'LOT  FX-1911-07', font(32, 'Cond'), yellow)
    # Blank light band for a clue, stencilled frame around it.
    d.rectangle([96, 176, 416, 236], fill=(206, 204, 170), outline=yellow, width=4)
    region('ammo_stencil', img, (0, 0, w, h))
    region('ammo_stencil_blank', img, (96, 176, 416, 236))
    save(img, 'ammo_stencil')


def toolbox_stickers():
    w, h = 256, 256
    img = Image.new('RGB', (w, h), (240, 238, 228))
    d = ImageDraw.Draw(img)
    # Top half: inventory sticker for the back.
    d.rectangle([2, 2, w - 3, 125], outline=(30, 30, 30), width=3)
    for i in range(0, w, 24):  # hazard stripe header
        d.polygon([(i, 4), (i + 12, 4), (i - 4, 28), (i - 16, 28)], fill=(20, 20, 20))
    d.rectangle([4, 4, w - 5, 28], outline=(240, 190, 20))
    d.rectangle([4, 4, w - 5, 28], fill=None)
    img2 = Image.new('RGB', (w, 25), (240, 190, 20))
    d2 = ImageDraw.Draw(img2)
    for i in range(-30, w + 30, 24):
        d2.polygon([(i, 0), (i + 12, 0), (i - 4, 25), (i - 16, 25)], fill=(20, 20, 20))
    img.paste(img2, (4, 4))
    d.text((12, 36), 'HEAVY DUTY  TOOL CHEST', font=font(15), fill=(30, 30, 30))
    d.text((12, 58), 'CONTENTS:', font=font(14, 'Mono'), fill=(30, 30, 30))
    d.rectangle([12, 78, w - 14, 118], fill=(250, 250, 244), outline=(120, 120, 120), width=2)
    region('toolbox_back', img, (0, 0, w, 128))
    region('toolbox_back_blank', img, (12, 78, w - 14, 118))
    # Lower part: maker's badge for the lid front.
    d.rectangle([0, 128, w, 192], fill=(30, 30, 30))
    d.rectangle([4, 132, w - 5, 188], outline=(210, 210, 210), width=3)
    text_c(d, (w // 2, 160), 'PRO-TOOL  HD', font(30, 'Cond'), (240, 240, 240))
    region('toolbox_badge', img, (0, 128, w, 192))
    save(img, 'toolbox_stickers')


def pcb(w, h, seed, name, margin_traces=True, blank_box=None):
    rnd = random.Random(seed)
    img = Image.new('RGB', (w, h), (30, 110, 58))
    d = ImageDraw.Draw(img)
    trace = (52, 150, 80)
    pad = (200, 170, 90)
    # Traces: random Manhattan paths with 45-degree corners.
    for _ in range(int(w * h / 900)):
        x, y = rnd.randint(0, w), rnd.randint(0, h)
        if margin_traces and w > 300 and 0.2 * w < x < 0.8 * w and 0.2 * h < y < 0.8 * h and rnd.random() < 0.7:
            continue
        pts = [(x, y)]
        for _ in range(rnd.randint(2, 5)):
            dx, dy = rnd.choice([(1, 0), (0, 1), (1, 1), (-1, 1), (-1, 0), (0, -1)])
            n = rnd.randint(8, 60)
            x, y = x + dx * n, y + dy * n
            pts.append((x, y))
        d.line(pts, fill=trace, width=rnd.choice([2, 2, 3, 5]), joint='curve')
        d.ellipse([x - 3, y - 3, x + 3, y + 3], fill=pad)
    # Pad rows (connector footprints).
    for _ in range(int(w * h / 40000) + 2):
        x, y = rnd.randint(10, w - 60), rnd.randint(10, h - 20)
        for i in range(rnd.randint(4, 10)):
            d.rectangle([x + i * 7, y, x + i * 7 + 4, y + 9], fill=pad)
    # Silkscreen reference marks.
    for _ in range(int(w * h / 12000) + 3):
        x, y = rnd.randint(10, w - 40), rnd.randint(10, h - 16)
        d.text((x, y), rnd.choice(['R', 'C', 'U', 'D', 'Q', 'J']) + str(rnd.randint(1, 48)),
               font=font(10 if w < 400 else 12, 'Mono'), fill=(230, 240, 230))
    if blank_box:
        d.rectangle(blank_box, fill=(236, 240, 236), outline=(250, 250, 250), width=2)
    return img


def timerboard():
    w = h = 512
    img = pcb(w, h, 21, 'timerboard', blank_box=(360, 440, 496, 496))
    d = ImageDraw.Draw(img)
    d.text((16, 480), 'TMR-4  REV C', font=font(16, 'Mono'), fill=(236, 240, 236))
    region('timerboard', img, (0, 0, w, h))
    region('timerboard_blank', img, (360, 440, 496, 496))
    save(img, 'timerboard_pcb')


def enclosure_label():
    w, h = 256, 128
    img = Image.new('RGB', (w, h), (232, 232, 226))
    d = ImageDraw.Draw(img)
    d.rectangle([2, 2, w - 3, h - 3], outline=(40, 40, 40), width=3)
    d.rectangle([2, 2, w - 3, 30], fill=(200, 120, 20))
    text_c(d, (w // 2, 16), 'TIMER MODULE  TMR-4', font(16), (255, 255, 255))
    d.text((12, 38), 'INPUT  9-12 V', font=font(14, 'Mono'), fill=(40, 40, 40))
    d.text((12, 58), 'DELAY  00:00-99:59', font=font(14, 'Mono'), fill=(40, 40, 40))
    d.rectangle([12, 82, w - 14, 118], fill=(248, 248, 244), outline=(120, 120, 120), width=2)
    region('timerbox_label', img, (0, 0, w, h))
    region('timerbox_label_blank', img, (12, 82, w - 14, 118))
    save(img, 'timerbox_label')


def keycaps():
    # 4 columns x 5 rows of 64 px cells: the 16 keypad legends and the three function buttons.
    cell = 64
    legends = [['1', '2', '3', 'A'], ['4', '5', '6', 'B'], ['7', '8', '9', 'C'], ['*', '0', '#', 'D'],
               ['OK', 'CLR', 'OFF', '']]
    w, h = cell * 4, cell * 5
    img = Image.new('RGB', (w, h), (58, 60, 66))
    d = ImageDraw.Draw(img)
    for r, row in enumerate(legends):
        for c, s in enumerate(row):
            x0, y0 = c * cell, r * cell
            letter = s in 'ABCD' and s != ''
            fn = r == 4
            bg = (58, 60, 66) if not (letter or fn) else (70, 84, 110)
            if s == '#':
                bg = (40, 120, 60)
            if s == 'OFF':
                bg = (150, 36, 30)
            d.rectangle([x0, y0, x0 + cell - 1, y0 + cell - 1], fill=bg)
            size = 40 if len(s) == 1 else 22
            if s == '*':
                size = 52
            text_c(d, (x0 + cell // 2, y0 + cell // 2 + (8 if s == '*' else 0)), s, font(size), (245, 245, 238))
            name = {'*': 'star', '#': 'hash'}.get(s, s.lower())
            if s:
                region('key_' + name, img, (x0 + 2, y0 + 2, x0 + cell - 2, y0 + cell - 2))
    region('key_blank', img, (3 * cell + 2, 4 * cell + 2, 4 * cell - 2, 5 * cell - 2))
    save(img, 'keycaps')


def timer_fascia():
    w, h = 256, 64
    img = Image.new('RGB', (w, h), (206, 208, 210))
    d = ImageDraw.Draw(img)
    text_c(d, (64, 20), 'MIN', font(16), (40, 40, 44))
    text_c(d, (176, 20), 'SEC', font(16), (40, 40, 44))
    d.line([(8, 36), (248, 36)], fill=(40, 40, 44), width=2)
    text_c(d, (128, 50), 'DETONATION TIMER', font(14, 'Cond'), (170, 30, 24))
    region('timer_fascia', img, (0, 0, w, h))
    save(img, 'timer_fascia')


def lid_label():
    w, h = 256, 128
    img = Image.new('RGB', (w, h), (236, 226, 150))
    d = ImageDraw.Draw(img)
    d.rectangle([2, 2, w - 3, h - 3], outline=(30, 30, 30), width=4)
    text_c(d, (w // 2, 24), 'ACCESS PANEL', font(24), (30, 30, 30))
    d.rectangle([16, 46, w - 17, h - 16], fill=(248, 244, 220), outline=(90, 90, 80), width=2)
    region('lid_label', img, (0, 0, w, h))
    region('lid_label_blank', img, (16, 46, w - 17, h - 16))
    save(img, 'lid_label')


def module_atlas():
    # One atlas for the small electronics: circuit-board modules, antenna boards, chips, capacitors,
    # resistors, battery wraps, the WiFi label, the serial plate and the warning sticker.
    w, h = 512, 512
    img = Image.new('RGB', (w, h), (128, 128, 128))
    board = pcb(256, 256, 31, 'board', margin_traces=False, blank_box=(150, 206, 246, 246))
    img.paste(board, (0, 0))
    region('board', img, (0, 0, 256, 256))
    region('board_blank', img, (150, 206, 246, 246))
    small = pcb(128, 128, 41, 'small', margin_traces=False)
    img.paste(small, (256, 0))
    region('board_small', img, (256, 0, 384, 128))
    d = ImageDraw.Draw(img)
    # Chip tops (black epoxy with laser markings).
    chips = [('chip_dip', (384, 0, 512, 40), ['FX8051', '2231  PH']), ('chip_dip2', (384, 40, 512, 80), ['74HC595', 'N 1947']),
             ('chip_qfp', (384, 80, 448, 144), ['MCU', '32F4']), ('lte_can', (448, 80, 512, 144), ['LTE', 'CAT-M1'])]
    for name, box, lines in chips:
        dark = name != 'lte_can'
        d.rectangle(box, fill=(28, 28, 30) if dark else (196, 198, 200))
        x0, y0, x1, y1 = box
        n = len(lines)
        for i, s in enumerate(lines):
            fs = 13 if (x1 - x0) > 100 else 12
            text_c(d, ((x0 + x1) // 2, y0 + (y1 - y0) * (i + 1) // (n + 1)), s, font(fs, 'Mono'),
                   (200, 200, 196) if dark else (30, 30, 30))
        if dark:
            d.ellipse([x0 + 4, y0 + 4, x0 + 9, y0 + 9], fill=(60, 60, 64))
        region(name, img, box)
    # Electrolytic capacitor wrap: blue sleeve with the minus stripe.
    cap = (256, 128, 384, 192)
    d.rectangle(cap, fill=(30, 60, 140))
    d.rectangle((300, 128, 322, 192), fill=(200, 210, 230))
    for i in range(4):
        text_c(d, (311, 136 + i * 15), '-', font(14), (30, 60, 140))
    d.text((330, 140), '470uF', font=font(11, 'Mono'), fill=(230, 230, 240))
    d.text((330, 160), '25V', font=font(11, 'Mono'), fill=(230, 230, 240))
    region('cap_wrap', img, cap)
    # Resistor body with colour bands (drawn along u).
    res = (384, 144, 512, 176)
    d.rectangle(res, fill=(214, 190, 150))
    for x, c in [(404, (150, 80, 20)), (422, (20, 20, 20)), (440, (230, 120, 20)), (476, (200, 170, 60))]:
        d.rectangle((x, 144, x + 8, 176), fill=c)
    region('resistor', img, res)
    # Battery wrap: orange with black band and printed rating; plus a white pack label.
    wrap = (0, 256, 256, 384)
    d.rectangle(wrap, fill=(230, 120, 30))
    d.rectangle((0, 256, 256, 280), fill=(30, 30, 30))
    d.rectangle((0, 360, 256, 384), fill=(30, 30, 30))
    # Print kept to the middle half: the pack's tape bands cover the rest.
    text_c(d, (128, 304), 'LI-ION 3.7V', font(17), (30, 30, 30))
    text_c(d, (128, 332), '5200 mAh', font(14, 'Cond'), (30, 30, 30))
    text_c(d, (128, 268), '+', font(18), (240, 240, 240))
    region('battery_wrap', img, wrap)
    lab = (256, 192, 384, 256)
    d.rectangle(lab, fill=(244, 242, 236))
    d.rectangle((258, 194, 381, 253), outline=(40, 40, 40), width=2)
    d.text((264, 198), 'PACK 4S1P', font=font(12, 'Mono'), fill=(30, 30, 30))
    d.text((264, 214), '14.8 V', font=font(12, 'Mono'), fill=(160, 30, 20))
    region('pack_label', img, lab)
    region('pack_label_blank', img, (262, 232, 378, 250))
    # WiFi router label with two status lamps (lamps read lit: the material is emissive).
    wl = (256, 384, 512, 448)
    d.rectangle(wl, fill=(236, 238, 240))
    d.text((270, 392), 'WLAN 2.4 / 5 GHz', font=font(16), fill=(40, 40, 48))
    for i, c in enumerate([(40, 220, 80), (40, 160, 255), (250, 180, 30)]):
        d.ellipse((272 + i * 30, 420, 286 + i * 30, 434), fill=c)
    d.rectangle((380, 416, 504, 440), fill=(250, 250, 250), outline=(150, 150, 150))
    region('wifi_label', img, wl)
    region('wifi_label_blank', img, (380, 416, 504, 440))
    # Serial plate: anodised aluminium with engraved-looking text and a blank field.
    sp = (0, 384, 256, 448)
    d.rectangle(sp, fill=(200, 204, 208))
    d.rectangle((2, 386, 253, 445), outline=(90, 94, 100), width=2)
    d.text((10, 392), 'SERIAL No.', font=font(14), fill=(40, 44, 50))
    d.rectangle((112, 390, 246, 412), fill=(236, 238, 240), outline=(90, 94, 100))
    d.text((10, 420), 'TYPE  KX-9', font=font(14, 'Mono'), fill=(40, 44, 50))
    d.rectangle((112, 418, 246, 440), fill=(236, 238, 240), outline=(90, 94, 100))
    region('serial_plate', img, sp)
    region('serial_plate_blank', img, (112, 390, 246, 412))
    # Warning sticker: white with a red border and a blank field.
    st = (0, 448, 256, 512)
    d.rectangle(st, fill=(248, 248, 244))
    d.rectangle((2, 450, 253, 509), outline=(200, 30, 24), width=4)
    d.rectangle((2, 450, 253, 470), fill=(200, 30, 24))
    text_c(d, (128, 460), 'WARNING', font(15), (255, 255, 255))
    region('sticker', img, st)
    region('sticker_blank', img, (10, 476, 246, 504))
    # LED panel legend strip.
    lp = (256, 448, 512, 480)
    d.rectangle(lp, fill=(226, 228, 230))
    for i, s in enumerate(['1', '2', '3']):
        text_c(d, (256 + 43 + i * 85, 464), s, font(18), (40, 40, 48))
    region('led_strip', img, lp)
    # Terminal marker strip: white, blank.
    ms = (256, 480, 512, 512)
    d.rectangle(ms, fill=(240, 240, 236))
    region('marker_strip', img, ms)
    # Band labels for the antenna bases: light text on the dark base plates.
    for i, (name, text) in enumerate([('band_fm', 'AM / FM'), ('band_gsm', 'GSM / LTE'), ('band_wifi', 'WiFi')]):
        box = (384, 208 + i * 16, 512, 224 + i * 16)
        d.rectangle(box, fill=(36, 36, 38))
        text_c(d, (448, 216 + i * 16), text, font(12), (236, 236, 230))
        region(name, img, box)
    # Plain colours for small parts that share this atlas's material.
    for name, box, c in [('black', (384, 176, 416, 192), (26, 26, 28)), ('white', (416, 176, 448, 192), (236, 236, 232)),
                         ('red', (448, 176, 480, 192), (180, 30, 24)), ('beige', (480, 176, 512, 192), (214, 200, 170)),
                         ('grey', (384, 192, 416, 208), (120, 124, 130)), ('green', (416, 192, 448, 208), (30, 110, 58))]:
        d.rectangle(box, fill=c)
        x0, y0, x1, y1 = box
        region(name, img, (x0 + 4, y0 + 4, x1 - 4, y1 - 4))
    save(img, 'modules')


def main():
    os.makedirs(OUT, exist_ok=True)
    brushed('brushed_steel', (1.0, 1.0, 1.02), 150, 60, 1)
    brushed('brushed_alu', (1.0, 1.01, 1.03), 190, 40, 2)
    galvanized()
    plywood_and_label()
    back_plate_steel()
    luggage_label()
    ammo_stencil()
    toolbox_stickers()
    timerboard()
    enclosure_label()
    keycaps()
    timer_fascia()
    lid_label()
    module_atlas()
    with open(os.path.join(OUT, 'atlas.json'), 'w') as f:
        json.dump(ATLAS, f, indent=1, sort_keys=True)


if __name__ == '__main__':
    main()
