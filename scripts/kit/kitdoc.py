# Writes kit.json (attachment points for the level-building step) and README.md from the built parts,
# so the numbers in the documentation are the ones in the models.
import json
import os
import re

FRAMES = {
    'front': 'sits on a casing front: back face at local z = 0, stands out along +z (towards the camera)',
    'surface': 'replaces a game prefab\'s mesh (lid, screw, button): lies on its surface with +y out of it; '
               'the level stands it up with rotation [90, 0, 0], which turns local +y to game +z and local '
               '-z to game +y',
}


def _material(m):
    bsdf = m.node_tree.nodes.get('Principled BSDF')
    tex = None
    for n in m.node_tree.nodes:
        if n.type == 'TEX_IMAGE' and n.image:
            tex = n.image.name
    c = bsdf.inputs['Base Color'].default_value
    to_srgb = lambda v: (12.92 * v if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055)
    out = {'name': m.name,
           'base_color': '#%02x%02x%02x' % tuple(int(round(255 * max(0, min(1, to_srgb(c[i]))))) for i in range(3)),
           'metallic': round(bsdf.inputs['Metallic'].default_value, 2),
           'roughness': round(bsdf.inputs['Roughness'].default_value, 2)}
    if tex:
        out['texture'] = tex
        out.pop('base_color')
    e = bsdf.inputs['Emission Strength'].default_value
    if e > 0:
        out['emission'] = round(e, 2)
    return out


def _origin(part):
    if part.kind == 'casing':
        return 'centre of the front face (front working area at z = 0, body behind it)'
    if part.kind == 'screw':
        return 'centre of the head\'s bottom face'
    if part.frame == 'surface':
        return 'centre of the part, like the prefab mesh it replaces'
    return 'centre of the back face (mounting face at z = 0)'


def record(part, obj, mn, mx, size):
    tex_sizes = {}
    for m in obj.data.materials:
        for n in m.node_tree.nodes:
            if n.type == 'TEX_IMAGE' and n.image:
                tex_sizes[n.image.name] = list(n.image.size)
    return {
        'name': part.name,
        'file': 'models/kit/%s.glb' % part.name,
        'kind': part.kind,
        'frame': part.frame,
        'summary': part.summary,
        'origin': _origin(part),
        'bounds': {'min': [round(v, 4) for v in mn], 'max': [round(v, 4) for v in mx]},
        'size': [round(b - a, 3) for a, b in zip(mn, mx)],
        'triangles': sum(len(p.vertices) - 2 for p in obj.data.polygons),
        'materials': [_material(m) for m in obj.data.materials],
        'textures': tex_sizes,
        'attach': part.attach,
        'labels': part.labels,
        'notes': part.notes,
        'bytes': size,
    }


def _fmt(v):
    if isinstance(v, float):
        return ('%.4f' % v).rstrip('0').rstrip('.') if v != 0 else '0'
    if isinstance(v, (list, tuple)):
        return '(' + ', '.join(_fmt(x) for x in v) + ')'
    if isinstance(v, dict):
        return '; '.join('%s %s' % (k, _fmt(x)) for k, x in v.items())
    return str(v)


def _attach_short(rec):
    bits = []
    for k, v in rec['attach'].items():
        if isinstance(v, list) and v and isinstance(v[0], list):
            bits.append('%s ×%d' % (k, len(v)))
        elif isinstance(v, dict) and k == 'key_cells':
            bits.append('key_cells ×%d' % len(v))
        else:
            bits.append(k)
    if rec['labels']:
        bits.append('labels ×%d' % len(rec['labels']))
    return ', '.join(bits)


README_HEAD = '''# Bomb kit models

Modelled bomb parts the levels are built from, one glTF 2.0 binary (`.glb`) per part. They are made by
script: `scripts/make-kit` draws the textures (`scripts/kit/draw_textures.py`, Pillow) and runs Blender
headless (`scripts/kit/make_kit.py`), which exports the models and writes this file and `kit.json`.
Do not edit the models or these two files by hand; change the scripts and run `scripts/make-kit` again
(needs `blender`, `python3-pil` and `python3-numpy` from Debian). `scripts/make-kit --render DIR` also
renders every part (front, 3/4 and, for casings, back) to PNGs in DIR for a look.

## Conventions

- Metres, the game's axes: x right, y up, z out of the bomb's front towards the camera (the camera looks
  along -z). All coordinates below are in the part's local space.
- **Casings**: the front working area (about 2.0 x 1.5 m) is flat at local z = 0, origin on its centre,
  the body behind it. Placed at z = -0.1 in a level, wires (tube radius 0.025, at z = 0) and modules sit
  in front of it as in the current levels.
- **"front" parts** (terminals, timer, LEDs, antennas, keypad base, battery, board, plates): the back face
  is at z = 0 and the part stands out along +z; put the origin on the casing's front surface.
- **"surface" parts** (screws, lids, key and button caps): same frame as the game's LidPlain2/4,
  ElementScrew and ElementPress prefab meshes: lying on the surface with **+y out of it**; the level
  stands them up with rotation [90, 0, 0] (local +y becomes game +z, local -z becomes game +y). Their
  printed labels read upright after that turn. A model can replace a prefab's `shape` with
  `"model": "models/kit/NAME.glb"`.
- Every part is one mesh with few materials (each material is a draw call); textures are at most
  512 x 512 and are packed into the `.glb`. Materials are Principled BSDF / glTF metallic-roughness with
  base colour (or a base-colour texture), metallic, roughness and, where a label should read without a
  lamp on it, emission from the same texture.
- **Label areas** are flat, light patches left free for a printed clue or a sticker: centre, size
  (width along `up` × `normal`'s right, height along `up`), the outward `normal` and the text's `up`.
  `kit.json` lists them for each part with every attachment point.

## Using the kit in a scene

A part is a `MeshFilter` with `"model"` (a model wins over `shape` when both are set), for example a
casing whose front lies where the current levels' casings have theirs:

```json
{"name": "Casing", "position": [0, 0, -0.1],
 "components": [{"type": "MeshFilter", "fields": {"model": "models/kit/casing_steel.glb"}},
                {"type": "MeshRenderer", "fields": {"materials": ["materials/level_casing.json"]}}]}
```

Attachment points are in the part's local space: a point P of a part placed at position T (no turn,
scale 1) is at T + P in the level. Examples:

- Timer: place `timer_module` at T on the casing front (z = -0.1 in a level), then the game's `Display4`
  prefab at T + `display4.position` with `"scale": display4.scale`; the digits fill the dark window.
- Terminals: a wire prefab's segments run from its local x = -0.45 to +0.45 at y = 0, z = 0; put
  `terminal_N` so its `post_tops` fall on those ends (post tops are 0.1 in front of the terminal's back,
  so a terminal on a casing front at z = -0.1 puts them at the wires' z = 0).
- Keypad: `keypad_base_4x4` at T, and for each key an `ElementPress` with rotation [90, 0, 0], scale
  [2, 2, 2], position T + `key_cells[legend]` with z replaced by T.z + `key_origin_z_for_scale_2`, its
  MeshFilter overridden with `{"model": "models/kit/key_1.glb"}` (legend printed on the cap).
- Lids and screws: override the `Lid` box of `LidPlain2` / `LidPlain4` with `lid_2screw` / `lid_4screw`
  and each `Screw_N` cylinder with `screw_slot` at the same x, z and y = 0.01.
- Labels: a `TextLabel` placed at a label area's centre, facing along its `normal` with `up` as its up,
  sized to the area, prints a clue on a light patch meant for it.

## Parts

| Part | Kind | Size x × y × z (m) | Origin | Triangles | Materials | Attachment points |
|---|---|---|---|---|---|---|
'''


def write(records, out_dir):
    kit = {
        'units': 'metres',
        'axes': 'x right, y up, z out of the bomb front towards the camera (game axes, part-local)',
        'frames': FRAMES,
        'parts': {r['name']: {k: v for k, v in r.items() if k not in ('name', 'bytes')} for r in records},
    }
    text = json.dumps(kit, indent=1)
    # Number lists (points, sizes) on one line each, so the file reads like a table.
    text = re.sub(r'\[\s+([-+0-9.e,\s]+?)\s+\]', lambda m: '[' + ', '.join(x.strip() for x in m.group(1).split(',')) + ']',
                  text)
    with open(os.path.join(out_dir, 'kit.json'), 'w') as f:
        f.write(text + '\n')
    total = sum(r['bytes'] for r in records)
    lines = [README_HEAD]
    for r in records:
        s = r['size']
        lines.append('| `%s` | %s | %.3f × %.3f × %.3f | %s | %d | %d | %s |\n' % (
            r['name'], r['kind'], s[0], s[1], s[2], 'front face centre' if r['kind'] == 'casing' else
            ('head bottom centre' if r['kind'] == 'screw' else ('centre' if r['frame'] == 'surface' else 'back face centre')),
            r['triangles'], len(r['materials']), _attach_short(r)))
    lines.append('\n%d parts, %.2f MB of `.glb` in all.\n' % (len(records), total / 1e6))
    lines.append('\n## Details\n')
    for r in records:
        lines.append('\n### `%s`\n\n' % r['name'])
        lines.append('%s. Frame: %s. Origin: %s.\n\n' % (r['summary'][0].upper() + r['summary'][1:], r['frame'], r['origin']))
        lines.append('- Bounds: min %s, max %s; %d triangles; %d bytes.\n' % (
            _fmt(r['bounds']['min']), _fmt(r['bounds']['max']), r['triangles'], r['bytes']))
        mats = []
        for m in r['materials']:
            desc = m.get('base_color') or ('texture %s' % m['texture'])
            extra = ', emission %s' % _fmt(m['emission']) if 'emission' in m else ''
            mats.append('`%s` (%s, metallic %s, roughness %s%s)' % (m['name'], desc, _fmt(m['metallic']),
                                                                   _fmt(m['roughness']), extra))
        lines.append('- Materials: %s.\n' % '; '.join(mats))
        if r['textures']:
            lines.append('- Textures: %s.\n' % ', '.join('%s %d×%d' % (k, v[0], v[1]) for k, v in r['textures'].items()))
        for k, v in r['attach'].items():
            if isinstance(v, list) and v and isinstance(v[0], list):
                lines.append('- `%s`: %s\n' % (k, ', '.join(_fmt(x) for x in v)))
            elif isinstance(v, dict) and k == 'key_cells':
                lines.append('- `key_cells` (legend: centre on the plate top): %s\n' % ', '.join(
                    '%s %s' % (kk, _fmt(vv)) for kk, vv in v.items()))
            else:
                lines.append('- `%s`: %s\n' % (k, _fmt(v)))
        for lab in r['labels']:
            lines.append('- Label area `%s`: centre %s, size %s, normal %s, up %s — %s\n' % (
                lab['name'], _fmt(lab['center']), _fmt(lab['size']), _fmt(lab['normal']), _fmt(lab['up']), lab['note']))
        for n in r['notes']:
            lines.append('- %s\n' % n)
    with open(os.path.join(out_dir, 'README.md'), 'w') as f:
        f.write(''.join(lines))
