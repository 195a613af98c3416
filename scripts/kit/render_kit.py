# Renders each exported kit part (read back from its .glb, so what is seen is what the game gets) from
# the front, from a 3/4 angle and, for casings, from behind, with Eevee, headless.
#   blender -b --factory-startup --python scripts/kit/render_kit.py -- GLB_DIR OUT_DIR [PART...]
# The light is one sun from the front, upper left, like the levels' sun, with a weak sky and no fill
# light, so a side that only reads under a fill light shows up dark here too.
import json
import math
import os
import sys

import bpy
import numpy
from mathutils import Matrix, Vector

# Blender 3.4's glTF importer still uses numpy.bool, which Debian 12's numpy 1.24 no longer has.
if not hasattr(numpy, 'bool'):
    numpy.bool = bool


def clear():
    for o in list(bpy.data.objects):
        bpy.data.objects.remove(o, do_unlink=True)


def setup_scene():
    s = bpy.context.scene
    s.render.engine = 'BLENDER_EEVEE'
    s.eevee.taa_render_samples = 32
    s.eevee.use_soft_shadows = True
    s.eevee.use_gtao = True
    s.render.resolution_x = 640
    s.render.resolution_y = 480
    s.view_settings.view_transform = 'Standard'
    world = bpy.data.worlds.new('kit_world')
    world.use_nodes = True
    bg = world.node_tree.nodes['Background']
    # About the game's ambient light (sky 0.20, ground 0.07, linear).
    bg.inputs['Color'].default_value = (0.14, 0.145, 0.16, 1)
    bg.inputs['Strength'].default_value = 1.0
    s.world = world


def add_sun():
    d = bpy.data.lights.new('sun', 'SUN')
    d.energy = 3.5
    d.angle = math.radians(3)
    o = bpy.data.objects.new('sun', d)
    bpy.context.scene.collection.objects.link(o)
    # The levels' sun: pitched 45 degrees down, turned 25 degrees; here from the front, upper left.
    o.rotation_euler = (math.radians(50), 0, math.radians(-30))
    return o


def add_camera(target, radius, azimuth, elevation):
    cam = bpy.data.cameras.new('cam')
    cam.lens = 50
    cam.clip_start = 0.01
    cam.clip_end = 100
    o = bpy.data.objects.new('cam', cam)
    bpy.context.scene.collection.objects.link(o)
    fov = 2 * math.atan(18 / cam.lens)  # sensor 36 mm wide, but the frame's height limits: 4:3
    dist = radius / math.sin(fov * 0.75 / 2) * 1.02
    # Azimuth 0 looks at the front (Blender -Y side), positive turns towards the right (+X).
    a, e = math.radians(azimuth), math.radians(elevation)
    offset = Vector((math.sin(a) * math.cos(e), -math.cos(a) * math.cos(e), math.sin(e))) * dist
    o.location = target + offset
    direction = target - o.location
    o.rotation_euler = direction.to_track_quat('-Z', 'Y').to_euler()
    bpy.context.scene.camera = o
    return o


def main():
    argv = sys.argv[sys.argv.index('--') + 1:]
    glb_dir, out_dir, only = argv[0], argv[1], set(argv[2:])
    os.makedirs(out_dir, exist_ok=True)
    frames = {}
    kit_json = os.path.join(glb_dir, 'kit.json')
    if os.path.exists(kit_json):
        with open(kit_json) as f:
            frames = {k: v['frame'] for k, v in json.load(f)['parts'].items()}
    setup_scene()
    for name in sorted(os.listdir(glb_dir)):
        if not name.endswith('.glb'):
            continue
        part = name[:-4]
        if only and part not in only:
            continue
        clear()
        bpy.ops.import_scene.gltf(filepath=os.path.join(glb_dir, name))
        meshes = [o for o in bpy.context.scene.objects if o.type == 'MESH']
        if frames.get(part) == 'surface':
            # Stand it up as a level does (rotation [90, 0, 0] in the game's axes).
            for o in meshes:
                o.matrix_world = Matrix.Rotation(math.radians(90), 4, 'X') @ o.matrix_world
            bpy.context.view_layer.update()
        pts = [o.matrix_world @ v.co for o in meshes for v in o.data.vertices]
        mn = Vector([min(p[i] for p in pts) for i in range(3)])
        mx = Vector([max(p[i] for p in pts) for i in range(3)])
        center = (mn + mx) / 2
        radius = max((p - center).length for p in pts)
        add_sun()
        views = [('front', 0, 0), ('34', 35, 25)]
        if part.startswith('casing'):
            views.append(('back34', 145, 20))
        for view, az, el in views:
            cam = add_camera(center, radius, az, el)
            bpy.context.scene.render.filepath = os.path.join(out_dir, '%s_%s.png' % (part, view))
            bpy.ops.render.render(write_still=True)
            bpy.data.objects.remove(cam, do_unlink=True)
        print('render: %s' % part)


main()
