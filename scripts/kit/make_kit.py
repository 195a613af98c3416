# Builds the bomb kit inside Blender and exports one .glb per part, plus kit.json and README.md.
# Run through scripts/make-kit, which draws the textures first:
#   blender -b --factory-startup --python scripts/kit/make_kit.py -- TEXTURE_DIR OUT_DIR [PART...]
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bpy  # noqa: E402

import kitlib as K  # noqa: E402


def main():
    argv = sys.argv[sys.argv.index('--') + 1:] if '--' in sys.argv else []
    if len(argv) < 2:
        sys.exit('usage: make_kit.py -- TEXTURE_DIR OUT_DIR [PART...]')
    tex_dir, out_dir, only = argv[0], argv[1], set(argv[2:])
    K.TEX_DIR = tex_dir
    with open(os.path.join(tex_dir, 'atlas.json')) as f:
        K.ATLAS.update(json.load(f))
    import casings
    import modules
    import kitdoc
    os.makedirs(out_dir, exist_ok=True)
    records = []
    for make in casings.ALL + modules.ALL:
        for part in _parts(make):
            if only and part.name not in only:
                continue
            K.clear_scene()
            obj = K.build_object(part)
            path = os.path.join(out_dir, part.name + '.glb')
            K.export(obj, path)
            mn, mx = K.bounds_game(obj)
            rec = kitdoc.record(part, obj, mn, mx, os.path.getsize(path))
            records.append(rec)
            print('kit: %-22s %6d tris %2d materials %7d bytes' % (part.name, rec['triangles'], len(rec['materials']),
                                                                 rec['bytes']))
    if not only:
        kitdoc.write(records, out_dir)


def _parts(make):
    made = make()
    return made if isinstance(made, list) else [made]


main()
