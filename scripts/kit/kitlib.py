# Modelling helpers for the bomb kit, run inside Blender.
#
# Parts are modelled in the game's own axes: x right, y up, z out of the bomb's front towards the camera,
# metres. Only when a part is finished is it turned into Blender's axes (front along -Y, up +Z), so the
# glTF exporter's Y-up conversion gives back exactly the coordinates written here.
import math
import os

import bmesh
import bpy
from mathutils import Matrix, Vector

# Game axes to Blender axes: (x, y, z) -> (x, -z, y).
TO_BLENDER = Matrix.Rotation(math.radians(90), 4, 'X')
SMOOTH_ANGLE = math.radians(40)

TEX_DIR = None
ATLAS = {}
_MATERIALS = {}
_IMAGES = {}


def srgb(c):
    """sRGB 0..1 (or 0..255 ints) to linear, which is what Principled BSDF inputs take."""
    if max(c) > 1.0:
        c = [v / 255.0 for v in c]

    def lin(v):
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    return (lin(c[0]), lin(c[1]), lin(c[2]), 1.0)


def image(name):
    if name not in _IMAGES:
        img = bpy.data.images.load(os.path.join(TEX_DIR, name + '.png'))
        img.pack()
        _IMAGES[name] = img
    return _IMAGES[name]


def mat(name, color=(0.8, 0.8, 0.8), metallic=0.0, roughness=0.5, tex=None, emit=0.0, emit_color=None):
    """A Principled BSDF material, made once per name. color is sRGB; tex names a PNG drawn by
    draw_textures.py and replaces the colour; emit is the emission strength (of the texture when there is
    one, else of emit_color or color)."""
    if name in _MATERIALS:
        return _MATERIALS[name]
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    nodes = m.node_tree.nodes
    bsdf = nodes['Principled BSDF']
    bsdf.inputs['Base Color'].default_value = srgb(color)
    bsdf.inputs['Metallic'].default_value = metallic
    bsdf.inputs['Roughness'].default_value = roughness
    bsdf.inputs['Specular'].default_value = 0.5
    if tex:
        node = nodes.new('ShaderNodeTexImage')
        node.image = image(tex)
        node.interpolation = 'Linear'
        m.node_tree.links.new(node.outputs['Color'], bsdf.inputs['Base Color'])
        if emit > 0:
            m.node_tree.links.new(node.outputs['Color'], bsdf.inputs['Emission'])
    elif emit > 0:
        bsdf.inputs['Emission'].default_value = srgb(emit_color or color)
    bsdf.inputs['Emission Strength'].default_value = emit
    m.diffuse_color = srgb(color)
    # Every mesh is closed or a decal facing out: one-sided (glTF doubleSided false) is cheaper to draw.
    m.use_backface_culling = True
    _MATERIALS[name] = m
    return m


# ---------------------------------------------------------------------------------------------------
# UVs


def uv_layer(bm):
    return bm.loops.layers.uv.get('UVMap') or bm.loops.layers.uv.new('UVMap')


def uv_box(bm, scale=1.0, faces=None):
    """Projects each face along its main axis; scale is texture repeats per metre."""
    uv = uv_layer(bm)
    for f in faces if faces is not None else bm.faces:
        n = f.normal
        ax = max(range(3), key=lambda i: abs(n[i]))
        for loop in f.loops:
            p = loop.vert.co
            if ax == 2:
                a, b = p.x, p.y
            elif ax == 0:
                a, b = p.z, p.y
            else:
                a, b = p.x, p.z
            loop[uv].uv = (a * scale, b * scale)


def uv_planar(bm, faces, rect, u_axis, v_axis, bounds=None):
    """Maps faces onto rect (u0, v0, u1, v1) by projecting onto the given axis vectors; bounds
    (umin, umax, vmin, vmax) of the projection default to the faces' own extent."""
    uv = uv_layer(bm)
    u_axis, v_axis = Vector(u_axis), Vector(v_axis)
    if bounds is None:
        us = [l.vert.co.dot(u_axis) for f in faces for l in f.loops]
        vs = [l.vert.co.dot(v_axis) for f in faces for l in f.loops]
        bounds = (min(us), max(us), min(vs), max(vs))
    umin, umax, vmin, vmax = bounds
    u0, v0, u1, v1 = rect
    for f in faces:
        for loop in f.loops:
            a = (loop.vert.co.dot(u_axis) - umin) / max(1e-9, umax - umin)
            b = (loop.vert.co.dot(v_axis) - vmin) / max(1e-9, vmax - vmin)
            loop[uv].uv = (u0 + a * (u1 - u0), v0 + b * (v1 - v0))


def uv_fill(bm, rect):
    """Puts every face on one small rectangle of an atlas (a plain-coloured spot)."""
    uv = uv_layer(bm)
    cu, cv = (rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2
    for f in bm.faces:
        for loop in f.loops:
            loop[uv].uv = (cu, cv)


# ---------------------------------------------------------------------------------------------------
# Parts


class Part:
    """One exported model: meshes by material, plus the attachment points written to kit.json."""

    def __init__(self, name, kind, frame='front', summary=''):
        self.name = name
        self.kind = kind
        self.frame = frame  # 'front': +z out of the front; 'surface': +y out of the surface it sits on
        self.summary = summary
        self.pieces = []  # (bmesh, material, modifiers-callback)
        self.attach = {}
        self.labels = []
        self.notes = []
        self.origin = ''

    def add(self, bm, material):
        self.pieces.append((bm, material))
        return bm

    def label(self, name, center, size, normal=(0, 0, 1), up=(0, 1, 0), note=''):
        """A flat, light area where a printed clue or sticker can go (centre and size in metres)."""
        self.labels.append({'name': name, 'center': r3(center), 'size': [round(size[0], 4), round(size[1], 4)],
                            'normal': list(normal), 'up': list(up), 'note': note})

    def label_on_decal(self, name, center, size, rect, sub, normal='z', note=''):
        """Registers the blank field sub of a decal's texture rect as a label area."""
        c, sz = decal_area(center, size, rect, sub, normal)
        _, up, n = DECAL_AXES[normal]
        self.label(name, c, sz, normal=n, up=up, note=note)


def r3(v):
    return [round(float(x), 4) + 0.0 for x in v]


def new_bm():
    return bmesh.new()


def finish(bm, smooth=True):
    bm.normal_update()
    for f in bm.faces:
        f.smooth = smooth
    return bm


def transform(bm, matrix):
    bmesh.ops.transform(bm, matrix=matrix, verts=bm.verts)


def axis_matrix(axis):
    """Rotation taking +z to the given axis ('x', 'y', 'z', '-x', '-y', '-z')."""
    return {
        'z': Matrix.Identity(4),
        '-z': Matrix.Rotation(math.pi, 4, 'X'),
        'x': Matrix.Rotation(math.pi / 2, 4, 'Y'),
        '-x': Matrix.Rotation(-math.pi / 2, 4, 'Y'),
        'y': Matrix.Rotation(-math.pi / 2, 4, 'X'),
        '-y': Matrix.Rotation(math.pi / 2, 4, 'X'),
    }[axis]


def box(part, material, size, center=(0, 0, 0), bevel=0.0, segs=1, uv_scale=1.0, edges=None, rot=None):
    """A box of size (x, y, z) centred at center. bevel rounds its edges (segs steps); edges selects
    which edges: None all, 'z' only the edges along z (rounded corners seen from the front),
    'front' the edges of the +z face."""
    bm = new_bm()
    bmesh.ops.create_cube(bm, size=1.0)
    bmesh.ops.scale(bm, vec=Vector(size), verts=bm.verts)
    if bevel > 0:
        if edges is None:
            geom = list(bm.edges)
        elif edges == 'z':
            geom = [e for e in bm.edges if abs((e.verts[0].co - e.verts[1].co).normalized().z) > 0.99]
        elif edges == 'front':
            geom = [e for e in bm.edges if e.verts[0].co.z > 0 and e.verts[1].co.z > 0]
        elif edges == 'z+front':
            geom = [e for e in bm.edges if abs((e.verts[0].co - e.verts[1].co).normalized().z) > 0.99]
            bmesh.ops.bevel(bm, geom=geom, offset=bevel, segments=segs, profile=0.5, affect='EDGES',
                            clamp_overlap=True)
            bevel = min(bevel * 0.4, size[2] * 0.45)
            segs = max(1, segs // 2)
            geom = [e for e in bm.edges if e.verts[0].co.z > size[2] / 2 - 1e-6 and e.verts[1].co.z > size[2] / 2 - 1e-6]
        bmesh.ops.bevel(bm, geom=geom, offset=bevel, segments=segs, profile=0.5, affect='EDGES', clamp_overlap=True)
    uv_box(bm, uv_scale)
    if rot is not None:
        transform(bm, rot)
    bmesh.ops.translate(bm, vec=Vector(center), verts=bm.verts)
    return part.add(finish(bm), material)


def lathe(part, material, profile, center=(0, 0, 0), axis='z', segs=24, uv_rect=None, smooth=True, rot0=0.0,
          uv_swap=False):
    """A solid of revolution: profile is a list of (radius, height) from the bottom up, turned about
    axis. A radius of 0 closes that end on the axis; otherwise the ends get flat caps. uv_rect wraps
    an atlas rectangle once around (u) and along the profile (v), or the other way round with uv_swap
    (for print that runs along the axis, such as a battery wrap)."""
    bm = new_bm()
    uv = uv_layer(bm)
    lengths = [0.0]
    for (r0, z0), (r1, z1) in zip(profile, profile[1:]):
        lengths.append(lengths[-1] + math.hypot(r1 - r0, z1 - z0))
    total = max(lengths[-1], 1e-9)
    rings = []
    for r, z in profile:
        if r <= 1e-9:
            rings.append([bm.verts.new((0, 0, z))])
        else:
            rings.append([bm.verts.new((r * math.cos(rot0 + 2 * math.pi * i / segs),
                                        r * math.sin(rot0 + 2 * math.pi * i / segs), z)) for i in range(segs)])
    u0, v0, u1, v1 = uv_rect if uv_rect else (0, 0, 1, 1)

    for k in range(len(rings) - 1):
        a_ring, b_ring = rings[k], rings[k + 1]
        for i in range(segs):
            j = i + 1
            if len(a_ring) == 1 and len(b_ring) == 1:
                break
            if len(a_ring) == 1:
                verts = [a_ring[0], b_ring[j % segs], b_ring[i]]
                ids = [(k, i + 0.5), (k + 1, j), (k + 1, i)]
            elif len(b_ring) == 1:
                verts = [a_ring[i], a_ring[j % segs], b_ring[0]]
                ids = [(k, i), (k, j), (k + 1, i + 0.5)]
            else:
                verts = [a_ring[i], a_ring[j % segs], b_ring[j % segs], b_ring[i]]
                ids = [(k, i), (k, j), (k + 1, j), (k + 1, i)]
            if len(set(verts)) < len(verts):
                continue
            f = bm.faces.new(verts)
            for loop, (kk, ii) in zip(f.loops, ids):
                if uv_swap:
                    loop[uv].uv = (u0 + (u1 - u0) * lengths[kk] / total, v0 + (v1 - v0) * ii / segs)
                else:
                    loop[uv].uv = (u0 + (u1 - u0) * ii / segs, v0 + (v1 - v0) * lengths[kk] / total)
    for ring, flip in ((rings[0], True), (rings[-1], False)):
        if len(ring) > 2:
            f = bm.faces.new(list(reversed(ring)) if flip else ring)
            for loop in f.loops:
                loop[uv].uv = (u0 + 0.02 * (u1 - u0), v0 + 0.02 * (v1 - v0)) if uv_rect else \
                    (loop.vert.co.x, loop.vert.co.y)
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    transform(bm, axis_matrix(axis))
    bmesh.ops.translate(bm, vec=Vector(center), verts=bm.verts)
    return part.add(finish(bm, smooth), material)


def cyl(part, material, r, h, center=(0, 0, 0), axis='z', segs=24, r_top=None, caps=True, uv_rect=None,
        bevel=0.0, bevel_segs=1, uv_scale=1.0, rot0=0.0):
    """A cylinder (or cone frustum with r_top) of height h along axis, centred at center, its cap edges
    optionally bevelled. uv_rect wraps an atlas rectangle once around the side (u around, v along)."""
    rt = r if r_top is None else r_top
    if bevel > 0:
        prof = []
        for k in range(bevel_segs + 1):  # bottom edge, quarter round
            a = math.pi / 2 * k / bevel_segs
            prof.append((r - bevel + bevel * math.sin(a), -h / 2 + bevel - bevel * math.cos(a)))
        for k in range(bevel_segs + 1):
            a = math.pi / 2 * k / bevel_segs
            prof.append((rt - bevel + bevel * math.cos(a), h / 2 - bevel + bevel * math.sin(a)))
    else:
        prof = [(r, -h / 2), (rt, h / 2)]
    if uv_rect is None:
        uv_rect = (0, 0, 2 * math.pi * r * uv_scale, h * uv_scale)
    bm = lathe(part, material, prof, center, axis, segs, uv_rect, rot0=rot0)
    if not caps:
        bmesh.ops.delete(bm, geom=[f for f in bm.faces if len(f.verts) == segs], context='FACES_ONLY')
    return bm


def prism(part, material, poly, z0, z1, center=(0, 0, 0), axis='z', top_scale=1.0, uv_scale=1.0):
    """Extrudes a 2D polygon (counter-clockwise, in the plane across axis) from z0 to z1; top_scale
    shrinks the top outline for a chamfered look."""
    bm = new_bm()
    bot = [bm.verts.new((x, y, z0)) for x, y in poly]
    cx = sum(p[0] for p in poly) / len(poly)
    cy = sum(p[1] for p in poly) / len(poly)
    top = [bm.verts.new((cx + (x - cx) * top_scale, cy + (y - cy) * top_scale, z1)) for x, y in poly]
    n = len(poly)
    bm.faces.new(list(reversed(bot)))
    bm.faces.new(top)
    for i in range(n):
        j = (i + 1) % n
        bm.faces.new((bot[i], bot[j], top[j], top[i]))
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    uv_box(bm, uv_scale)
    transform(bm, axis_matrix(axis))
    bmesh.ops.translate(bm, vec=Vector(center), verts=bm.verts)
    return part.add(finish(bm, smooth=False), material)


def sphere(part, material, r, center=(0, 0, 0), segs=16, rings=8):
    """A UV sphere, turned from a half-circle profile (poles on the z axis)."""
    prof = [(r * math.sin(math.pi * k / rings), -r * math.cos(math.pi * k / rings)) for k in range(rings + 1)]
    prof[0], prof[-1] = (0.0, -r), (0.0, r)
    return lathe(part, material, prof, center, 'z', segs)


DECAL_AXES = {
    'z': ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
    '-z': ((-1, 0, 0), (0, 1, 0), (0, 0, -1)),
    'x': ((0, 0, -1), (0, 1, 0), (1, 0, 0)),
    '-x': ((0, 0, 1), (0, 1, 0), (-1, 0, 0)),
    'y': ((1, 0, 0), (0, 0, -1), (0, 1, 0)),
    'y_front': ((1, 0, 0), (0, 0, 1), (0, 1, 0)),
    '-y': ((1, 0, 0), (0, 0, 1), (0, -1, 0)),
}


def decal_area(center, size, rect, sub, normal='z'):
    """Where the sub-rectangle sub of atlas rectangle rect lands on a decal: (centre, size)."""
    right, up, _ = (Vector(v) for v in DECAL_AXES[normal])
    u0, v0, u1, v1 = rect
    a0 = (sub[0] - u0) / (u1 - u0) - 0.5
    a1 = (sub[2] - u0) / (u1 - u0) - 0.5
    b0 = (sub[1] - v0) / (v1 - v0) - 0.5
    b1 = (sub[3] - v0) / (v1 - v0) - 0.5
    c = Vector(center) + right * ((a0 + a1) / 2 * size[0]) + up * ((b0 + b1) / 2 * size[1])
    return c, ((a1 - a0) * size[0], (b1 - b0) * size[1])


def decal(part, material, center, size, rect, normal='z', offset=0.0015):
    """A flat printed quad: rect (u0, v0, u1, v1) of an atlas, facing along normal ('z', '-z', 'x',
    '-x', 'y' with image-up along -z as the surface parts need, '-y'). size is (width, height) in the
    quad's own right/up directions."""
    right, up, n = DECAL_AXES[normal]
    right, up, n = Vector(right), Vector(up), Vector(n)
    c = Vector(center) + n * offset
    w, h = size[0] / 2, size[1] / 2
    bm = new_bm()
    vs = [bm.verts.new(c - right * w - up * h), bm.verts.new(c + right * w - up * h),
          bm.verts.new(c + right * w + up * h), bm.verts.new(c - right * w + up * h)]
    f = bm.faces.new(vs)
    uv = uv_layer(bm)
    u0, v0, u1, v1 = rect
    for loop, (a, b) in zip(f.loops, [(u0, v0), (u1, v0), (u1, v1), (u0, v1)]):
        loop[uv].uv = (a, b)
    return part.add(finish(bm, smooth=False), material)


def tube(part, material, points, radius, segs=12, caps=True, uv_scale=1.0, smooth_path=False):
    """A round tube along a polyline of (x, y, z) points."""
    pts = [Vector(p) for p in points]
    bm = new_bm()
    uv = uv_layer(bm)
    rings = []
    prev_n = None
    for k, p in enumerate(pts):
        if k == 0:
            t = (pts[1] - pts[0]).normalized()
        elif k == len(pts) - 1:
            t = (pts[-1] - pts[-2]).normalized()
        else:
            t = ((pts[k + 1] - pts[k]).normalized() + (pts[k] - pts[k - 1]).normalized()).normalized()
        if prev_n is None:
            ref = Vector((0, 0, 1)) if abs(t.z) < 0.9 else Vector((1, 0, 0))
            nrm = t.cross(ref).normalized()
        else:
            nrm = (prev_n - t * prev_n.dot(t)).normalized()
        prev_n = nrm
        bin_ = t.cross(nrm)
        # Mitre: at a bend the ring is stretched across the bend so the wall keeps its thickness.
        bend, stretch = None, 1.0
        if 0 < k < len(pts) - 1:
            d_in = (pts[k] - pts[k - 1]).normalized()
            c = max(0.35, d_in.dot(t))
            bend = d_in - t * d_in.dot(t)
            if bend.length > 1e-6:
                bend.normalize()
                stretch = 1.0 / c
            else:
                bend = None
        ring = []
        for i in range(segs):
            a = 2 * math.pi * i / segs
            off = nrm * math.cos(a) + bin_ * math.sin(a)
            if bend is not None:
                off = off + bend * (off.dot(bend) * (stretch - 1.0))
            ring.append(bm.verts.new(p + off * radius))
        rings.append(ring)
    length = 0.0
    for k in range(len(rings) - 1):
        seg_len = (pts[k + 1] - pts[k]).length
        for i in range(segs):
            j = (i + 1) % segs
            f = bm.faces.new((rings[k][i], rings[k][j], rings[k + 1][j], rings[k + 1][i]))
            for loop in f.loops:
                kk = k if loop.vert in rings[k] else k + 1
                idx = rings[kk].index(loop.vert)
                if idx == 0 and loop.vert in (rings[k][j], rings[k + 1][j]) and j == 0:
                    idx = segs
                loop[uv].uv = (idx / segs, (length + (seg_len if kk == k + 1 else 0)) * uv_scale)
        length += seg_len
    if caps:
        bm.faces.new(list(reversed(rings[0])))
        bm.faces.new(rings[-1])
    return part.add(finish(bm), material)


def rounded_rect(w, h, r, segs=4):
    """Counter-clockwise outline of a w x h rectangle with corner radius r, centred on the origin."""
    pts = []
    corners = [(w / 2 - r, h / 2 - r, 0), (-w / 2 + r, h / 2 - r, 90), (-w / 2 + r, -h / 2 + r, 180),
               (w / 2 - r, -h / 2 + r, 270)]
    for cx, cy, a0 in corners:
        for i in range(segs + 1):
            a = math.radians(a0 + 90 * i / segs)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def hex_poly(r, rot=0.0):
    return [(r * math.cos(rot + i * math.pi / 3), r * math.sin(rot + i * math.pi / 3)) for i in range(6)]


def inset_front(bm, thickness, depth, material_index=None, pick=None):
    """Insets the box's +z face (or the face pick returns): a rim of thickness, pushed in by depth."""
    faces = [f for f in bm.faces if f.normal.z > 0.99]
    if pick:
        faces = [pick(bm)]
    else:
        faces = [max(faces, key=lambda f: f.calc_center_median().z * 1000 + f.calc_area())]
    res = bmesh.ops.inset_region(bm, faces=faces, thickness=thickness, depth=depth, use_even_offset=True)
    return faces[0]


# ---------------------------------------------------------------------------------------------------
# Building and export


def clear_scene():
    for o in list(bpy.data.objects):
        bpy.data.objects.remove(o, do_unlink=True)
    for m in list(bpy.data.meshes):
        if m.users == 0:
            bpy.data.meshes.remove(m)


def build_object(part):
    """Joins the part's pieces into one mesh object in Blender's axes; returns it."""
    materials = []
    out = bmesh.new()
    uv_out = out.loops.layers.uv.new('UVMap')
    for bm, material in part.pieces:
        slots = material if isinstance(material, (list, tuple)) else [material]
        for m in slots:
            if m not in materials:
                materials.append(m)
        remap = [materials.index(m) for m in slots]
        uv_in = uv_layer(bm)
        vmap = {}
        for v in bm.verts:
            vmap[v] = out.verts.new(v.co)
        for f in bm.faces:
            try:
                nf = out.faces.new([vmap[v] for v in f.verts])
            except ValueError:
                continue  # a duplicate face (touching pieces); the first one stays
            nf.material_index = remap[min(f.material_index, len(remap) - 1)]
            nf.smooth = f.smooth
            for l_new, l_old in zip(nf.loops, f.loops):
                l_new[uv_out].uv = l_old[uv_in].uv
        bm.free()
    bmesh.ops.transform(out, matrix=TO_BLENDER, verts=out.verts)
    mesh = bpy.data.meshes.new(part.name)
    out.to_mesh(mesh)
    out.free()
    for m in materials:
        mesh.materials.append(m)
    mesh.use_auto_smooth = True
    mesh.auto_smooth_angle = SMOOTH_ANGLE
    obj = bpy.data.objects.new(part.name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    return obj


def triangles(obj):
    return sum(len(p.vertices) - 2 for p in obj.data.polygons)


def bounds_game(obj):
    """Axis-aligned bounds of the object in game axes: (min, max)."""
    inv = TO_BLENDER.inverted()
    pts = [inv @ v.co for v in obj.data.vertices]
    mn = [min(p[i] for p in pts) for i in range(3)]
    mx = [max(p[i] for p in pts) for i in range(3)]
    return mn, mx


def export(obj, path):
    bpy.ops.object.select_all(action='DESELECT')
    obj.select_set(True)
    bpy.context.view_layer.objects.active = obj
    bpy.ops.export_scene.gltf(filepath=path, export_format='GLB', export_apply=True, use_selection=True,
                              export_yup=True, export_materials='EXPORT', export_image_format='AUTO',
                              export_texcoords=True, export_normals=True, export_cameras=False,
                              export_lights=False, export_extras=False)


def boolean_cut(bm, cutters):
    """bm minus each cutter bmesh (Blender's exact boolean); returns a new bmesh, frees the inputs."""
    def to_obj(b, name):
        me = bpy.data.meshes.new(name)
        b.to_mesh(me)
        b.free()
        o = bpy.data.objects.new(name, me)
        bpy.context.scene.collection.objects.link(o)
        return o
    target = to_obj(bm, 'cut_target')
    tools = [to_obj(c, 'cut_tool') for c in cutters]
    for t in tools:
        mod = target.modifiers.new('cut', 'BOOLEAN')
        mod.operation = 'DIFFERENCE'
        mod.solver = 'EXACT'
        mod.object = t
    deps = bpy.context.evaluated_depsgraph_get()
    mesh = bpy.data.meshes.new_from_object(target.evaluated_get(deps))
    out = bmesh.new()
    out.from_mesh(mesh)
    for o in [target] + tools:
        me = o.data
        bpy.data.objects.remove(o, do_unlink=True)
        bpy.data.meshes.remove(me)
    bpy.data.meshes.remove(mesh)
    return out


def solid_box(size, center=(0, 0, 0), bevel=0.0, segs=1):
    """A loose bevelled box bmesh (not added to a part), e.g. as a boolean cutter."""
    bm = new_bm()
    bmesh.ops.create_cube(bm, size=1.0)
    bmesh.ops.scale(bm, vec=Vector(size), verts=bm.verts)
    if bevel > 0:
        bmesh.ops.bevel(bm, geom=list(bm.edges), offset=bevel, segments=segs, profile=0.5, affect='EDGES',
                        clamp_overlap=True)
    bmesh.ops.translate(bm, vec=Vector(center), verts=bm.verts)
    return bm


def solid_cyl(r, h, center=(0, 0, 0), axis='z', segs=16):
    bm = new_bm()
    bmesh.ops.create_cone(bm, cap_ends=True, cap_tris=False, segments=segs, radius1=r, radius2=r, depth=h)
    transform(bm, axis_matrix(axis))
    bmesh.ops.translate(bm, vec=Vector(center), verts=bm.verts)
    return bm


class Scratch:
    """A stand-in part that collects pieces so they can be combined before going into a real one."""

    def __init__(self):
        self.pieces = []

    def add(self, bm, material):
        self.pieces.append((bm, material))
        return bm
