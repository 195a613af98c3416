#!/usr/bin/python3
# Lays the kit renders out on one sheet per group (casings, modules), for looking at the kit at a glance.
#   contact_sheet.py RENDER_DIR
import os
import sys

from PIL import Image, ImageDraw, ImageFont

d = sys.argv[1]
files = sorted(f for f in os.listdir(d) if f.endswith('.png') and not f.startswith('sheet_'))
# One key and one button stand for their families on the sheet; every one has its own render.
shown = [f for f in files if not (f.startswith('key_') and not f.startswith(('key_1_', 'key_hash_', 'key_a_')))
         and not (f.startswith('button_') and not f.startswith('button_ok_'))]
groups = {'casings': [f for f in shown if f.startswith('casing')],
          'modules': [f for f in shown if not f.startswith('casing')]}
fnt = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf', 14)
for group, names in groups.items():
    if not names:
        continue
    cols = 3 if group == 'casings' else 6
    tw, th = (400, 300) if group == 'casings' else (320, 240)
    rows = (len(names) + cols - 1) // cols
    sheet = Image.new('RGB', (cols * tw, rows * th), (30, 30, 30))
    draw = ImageDraw.Draw(sheet)
    for i, n in enumerate(names):
        im = Image.open(os.path.join(d, n)).convert('RGB').resize((tw, th))
        x, y = (i % cols) * tw, (i // cols) * th
        sheet.paste(im, (x, y))
        draw.text((x + 6, y + 4), n[:-4], font=fnt, fill=(255, 255, 0))
    sheet.save(os.path.join(d, 'sheet_%s.png' % group))
