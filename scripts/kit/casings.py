# The bomb casings. Each one's front working area (about 2.0 x 1.5 m) is flat at local z = 0 with the
# origin on its centre; the body lies behind it (negative z). The back is never dark: light materials,
# a printed plate that glows faintly, so it reads without a fill light.
import math

import bmesh
from mathutils import Matrix, Vector

import kitlib as K
from kitlib import ATLAS, box, cyl, decal, mat, prism, tube


def dark_steel():
    return mat('dark_steel', (120, 124, 130), 0.55, 0.42)


def _body(part, materials, size, center, bevel, segs, uv_scale=1.5):
    """A bevelled box as a bmesh that callers may inset before it is added."""
    bm = K.solid_box(size, center, bevel, segs)
    bm.normal_update()
    return bm


def _face(bm, normal, pick='max'):
    n = Vector(normal)
    faces = [f for f in bm.faces if f.normal.dot(n) > 0.999]
    return max(faces, key=lambda f: f.calc_area())


def _inset(bm, face, thickness, depth):
    res = bmesh.ops.inset_region(bm, faces=[face], thickness=thickness, depth=depth, use_even_offset=True)
    bm.normal_update()
    return face  # the region face stays the inner face


def casing_steel():
    p = K.Part('casing_steel', 'casing',
               summary='Steel case: bevelled brushed body, painted front panel with bolts, side handles, '
                       'printed back plate and top nameplate')
    steel = mat('steel_brushed', (200, 202, 206), 0.3, 0.45, tex='brushed_steel')
    paint = mat('steel_panel_paint', (104, 116, 126), 0.25, 0.55)
    dark = dark_steel()
    plate = mat('steel_plate_print', (226, 222, 206), 0.0, 0.6, tex='steel_backplate', emit=0.35)
    box(p, steel, (2.2, 1.7, 0.28), (0, 0, -0.16), bevel=0.05, segs=3, uv_scale=1.5)
    box(p, paint, (2.04, 1.54, 0.02), (0, 0, -0.01), bevel=0.006, segs=1)
    bolts = [(sx * 0.96, sy * 0.71) for sx in (-1, 1) for sy in (-1, 1)] + [(0, 0.71), (0, -0.71), (-0.96, 0), (0.96, 0)]
    for x, y in bolts:
        cyl(p, dark, 0.03, 0.003, (x, y, 0.0015), segs=16)
        prism(p, dark, K.hex_poly(0.022), 0.003, 0.014, center=(x, y, 0), top_scale=0.85)
    # Side handles: bent bar on two mounting plates.
    for s in (-1, 1):
        x0 = s * 1.1
        for y in (-0.3, 0.3):
            box(p, dark, (0.02, 0.1, 0.1), (x0 + s * 0.01, y, -0.16), bevel=0.004)
        tube(p, dark, [(x0 + s * 0.015, -0.3, -0.16), (x0 + s * 0.08, -0.28, -0.16), (x0 + s * 0.1, -0.22, -0.16),
                       (x0 + s * 0.1, 0.22, -0.16), (x0 + s * 0.08, 0.28, -0.16), (x0 + s * 0.015, 0.3, -0.16)], 0.018, 12)
    # Back plate: a raised frame with the printed plate on it and four rivets.
    box(p, dark, (1.34, 0.7, 0.012), (0, 0, -0.306), bevel=0.004)
    decal(p, plate, (0, 0, -0.312), (1.28, 0.64), ATLAS['steel_back'], normal='-z', offset=0.0008)
    for x in (-0.63, 0.63):
        for y in (-0.31, 0.31):
            cyl(p, dark, 0.014, 0.006, (x, y, -0.315), segs=12)
    p.label_on_decal('back_plate_field', (0, 0, -0.312), (1.28, 0.64), ATLAS['steel_back'], ATLAS['steel_back_blank'],
                     '-z', 'blank box on the printed back plate')
    # Top: nameplate, and a blank printed strip next to it.
    decal(p, plate, (0.35, 0.85, -0.16), (0.48, 0.12), ATLAS['steel_nameplate'], normal='y')
    decal(p, plate, (-0.35, 0.85, -0.16), (0.48, 0.12), ATLAS['steel_top_blank'], normal='y')
    p.label('top_strip', (-0.35, 0.8515, -0.16), (0.44, 0.1), normal=(0, 1, 0), up=(0, 0, -1),
            note='blank light strip on the top face, read from the front and above')
    p.label('front_panel', (0, 0, 0), (2.0, 1.5), note='the painted working area itself (mid grey-blue)')
    p.attach['working_area'] = {'center': [0, 0, 0], 'size': [2.0, 1.5]}
    p.attach['bolts'] = [K.r3((x, y, 0.014)) for x, y in bolts]
    return p


def casing_briefcase():
    p = K.Part('casing_briefcase', 'casing',
               summary='Hard-shell aluminium briefcase lying open: felt-lined interior as the working area, '
                       'raised rim, handle and two latches on the top edge, hinges below, ribbed back with a '
                       'luggage label')
    alu = mat('alu_shell', (214, 218, 222), 0.45, 0.38, tex='brushed_alu')
    trim = mat('black_trim', (46, 46, 48), 0.0, 0.6)
    felt = mat('case_felt', (98, 104, 116), 0.0, 0.95)
    label = mat('briefcase_label', (238, 234, 220), 0.0, 0.6, tex='briefcase_label', emit=0.35)
    bm = _body(p, None, (2.3, 1.8, 0.4), (0, 0, -0.15), 0.07, 4)
    front = _face(bm, (0, 0, 1))
    bmesh.ops.inset_region(bm, faces=[front], thickness=0.05, depth=0.0, use_even_offset=True)
    bmesh.ops.inset_region(bm, faces=[front], thickness=0.004, depth=-0.05, use_even_offset=True)
    bm.normal_update()
    front.material_index = 1
    K.uv_box(bm, 1.2)
    p.add(K.finish(bm), [alu, felt])
    # Black corner protectors, front and back.
    for sx in (-1, 1):
        for sy in (-1, 1):
            for z in (0.0, -0.3):
                box(p, trim, (0.16, 0.16, 0.11), (sx * 1.112, sy * 0.862, z), bevel=0.045, segs=3)
    # Seam band around the shell's sides.
    for sy in (-1, 1):
        box(p, trim, (2.0, 0.012, 0.03), (0, sy * 0.904, -0.03), bevel=0.004)
    for sx in (-1, 1):
        box(p, trim, (0.012, 1.5, 0.03), (sx * 1.154, 0, -0.03), bevel=0.004)
    # Handle on the top edge.
    for x in (-0.26, 0.26):
        box(p, alu, (0.09, 0.035, 0.09), (x, 0.915, -0.15), bevel=0.012, segs=2)
    tube(p, trim, [(-0.26, 0.92, -0.15), (-0.25, 0.98, -0.15), (-0.2, 1.03, -0.15), (0.2, 1.03, -0.15),
                   (0.25, 0.98, -0.15), (0.26, 0.92, -0.15)], 0.026, 12)
    # Latches: a plate with a snap lever and a keyhole, near the front edge.
    for x in (-0.72, 0.72):
        box(p, alu, (0.16, 0.03, 0.12), (x, 0.912, -0.03), bevel=0.01, segs=2)
        box(p, trim, (0.1, 0.02, 0.07), (x, 0.935, -0.03), bevel=0.006)
        cyl(p, alu, 0.012, 0.008, (x, 0.948, -0.03), axis='y', segs=12)
    # Hinges on the bottom edge.
    for x in (-0.62, 0.62):
        cyl(p, alu, 0.022, 0.22, (x, -0.912, 0.03), axis='x', segs=12)
        box(p, alu, (0.22, 0.02, 0.06), (x, -0.905, 0.0), bevel=0.004)
    # Back: two ribs, feet on the bottom edge, the luggage label.
    for y in (-0.5, 0.5):
        box(p, alu, (1.8, 0.06, 0.02), (0, y, -0.355), bevel=0.008, segs=2)
    for x in (-0.8, 0.8):
        cyl(p, trim, 0.03, 0.02, (x, -0.91, -0.15), axis='y', segs=12)
    decal(p, label, (0.5, 0.0, -0.35), (0.6, 0.3), ATLAS['briefcase_label'], normal='-z')
    p.label('back_label', (0.5, -0.04, -0.3515), (0.54, 0.17), normal=(0, 0, -1),
            note='the ruled lines of the luggage label on the back')
    p.label('interior', (0, 0, 0), (2.0, 1.5), note='felt floor of the open case, the working area')
    p.label('top_edge', (0.0, 0.902, -0.27), (0.8, 0.16), normal=(0, 1, 0), up=(0, 0, -1),
            note='bare aluminium between the handle and the back edge')
    p.attach['working_area'] = {'center': [0, 0, 0], 'size': [2.06, 1.56]}
    p.attach['rim_top_z'] = 0.05
    return p


def casing_pipes():
    p = K.Part('casing_pipes', 'casing',
               summary='Six capped galvanised pipes on a steel frame behind a plywood board (the working '
                       'area), strapped, with a printed tag on the back')
    zinc = mat('galvanized', (180, 184, 186), 0.4, 0.5, tex='galvanized')
    dark = dark_steel()
    wood = mat('plywood', (206, 178, 132), 0.0, 0.75, tex='plywood_tag')
    tag = mat('pipes_tag', (236, 232, 218), 0.0, 0.6, tex='plywood_tag', emit=0.35)
    bm = box(p, wood, (2.0, 1.5, 0.03), (0, 0, -0.015), bevel=0.006)
    K.uv_planar(bm, list(bm.faces), ATLAS['plywood'], (1, 0, 0), (0, 1, 0))
    ys = [-0.625, -0.375, -0.125, 0.125, 0.375, 0.625]
    for y in ys:
        cyl(p, zinc, 0.11, 2.04, (0, y, -0.17), axis='x', segs=24, uv_rect=(0, 0, 1.5, 4))
        for s in (-1, 1):
            cyl(p, dark, 0.125, 0.08, (s * 1.06, y, -0.17), axis='x', segs=24, bevel=0.012, bevel_segs=2)
            prism(p, dark, K.hex_poly(0.055), 0, 0.025, center=(s * 1.1, y, -0.17), axis='x' if s > 0 else '-x')
    # Frame: top and bottom rails, two uprights at the back, brackets up to the board.
    for sy in (-1, 1):
        box(p, dark, (2.0, 0.06, 0.06), (0, sy * 0.8, -0.17), bevel=0.006)
        for x in (-0.85, 0.85):
            box(p, dark, (0.06, 0.04, 0.15), (x, sy * 0.78, -0.1), bevel=0.004)
    for x in (-0.85, 0.85):
        box(p, dark, (0.06, 1.66, 0.06), (x, 0, -0.31), bevel=0.006)
    # Steel straps round the cluster.
    for x in (-0.55, 0.55):
        box(p, dark, (0.08, 0.012, 0.27), (x, 0.742, -0.17))
        box(p, dark, (0.08, 0.012, 0.27), (x, -0.742, -0.17))
        box(p, dark, (0.08, 1.5, 0.012), (x, 0, -0.286))
    # Board screws.
    for x in (-0.94, 0.0, 0.94):
        for y in (-0.69, 0.69):
            cyl(p, dark, 0.018, 0.006, (x, y, 0.003), segs=12)
    # Back tag on a plate across the uprights.
    box(p, dark, (1.0, 0.28, 0.012), (0, 0, -0.346), bevel=0.004)
    decal(p, tag, (0, 0, -0.352), (0.96, 0.24), ATLAS['pipes_tag'], normal='-z', offset=0.0008)
    p.label_on_decal('back_tag_field', (0, 0, -0.352), (0.96, 0.24), ATLAS['pipes_tag'], ATLAS['pipes_tag_blank'],
                     '-z', 'blank box on the printed tag')
    p.label('board', (0, 0, 0), (2.0, 1.5), note='light plywood board, the working area')
    p.attach['working_area'] = {'center': [0, 0, 0], 'size': [2.0, 1.5]}
    p.attach['board_screws'] = [K.r3((x, y, 0.006)) for x in (-0.94, 0.0, 0.94) for y in (-0.69, 0.69)]
    return p


def casing_ammo():
    p = K.Part('casing_ammo', 'casing',
               summary='Olive ammunition box on its side: lid with folding handle, cam latch on the right '
                       'end, hinge along the back, recessed stencilled back panel')
    olive = mat('olive_paint', (118, 124, 76), 0.15, 0.7)
    stencil = mat('ammo_stencil', (112, 118, 70), 0.1, 0.7, tex='ammo_stencil', emit=0.3)
    dark = dark_steel()
    bm = _body(p, None, (2.2, 1.65, 0.5), (0, -0.025, -0.25), 0.02, 2)
    back = _face(bm, (0, 0, -1))
    bmesh.ops.inset_region(bm, faces=[back], thickness=0.12, depth=0.0, use_even_offset=True)
    bmesh.ops.inset_region(bm, faces=[back], thickness=0.012, depth=-0.012, use_even_offset=True)
    for n in ((1, 0, 0), (-1, 0, 0)):
        end = _face(bm, n)
        bmesh.ops.inset_region(bm, faces=[end], thickness=0.07, depth=0.0, use_even_offset=True)
        bmesh.ops.inset_region(bm, faces=[end], thickness=0.01, depth=-0.01, use_even_offset=True)
    bm.normal_update()
    K.uv_box(bm, 1.0)
    back.material_index = 1
    K.uv_planar(bm, [back], ATLAS['ammo_stencil'], (-1, 0, 0), (0, 1, 0))
    p.add(K.finish(bm), [olive, stencil])
    bb = [v.co for v in back.verts]
    bw = max(v.x for v in bb) - min(v.x for v in bb)
    bh = max(v.y for v in bb) - min(v.y for v in bb)
    bc = (0, (max(v.y for v in bb) + min(v.y for v in bb)) / 2, back.verts[0].co.z)
    p.label_on_decal('back_stencil_band', bc, (bw, bh), ATLAS['ammo_stencil'], ATLAS['ammo_stencil_blank'], '-z',
                     'light band framed in the stencilled back panel')
    # Embossed rib round the front, as pressed into the can's side; the working area stays flat inside it.
    for y in (-0.8, 0.75):
        box(p, olive, (2.1, 0.03, 0.012), (0, y, 0.0), bevel=0.005, segs=2)
    for x in (-1.04, 1.04):
        box(p, olive, (0.03, 1.58, 0.012), (x, -0.025, 0.0), bevel=0.005, segs=2)
    # Lid, proud of the body by 2 cm all round.
    box(p, olive, (2.24, 0.12, 0.54), (0, 0.86, -0.25), bevel=0.025, segs=2)
    decal(p, stencil, (0, 0.86, 0.02), (0.64, 0.075), ATLAS['ammo_stencil_blank'], normal='z')
    p.label('lid_front', (0, 0.86, 0.0215), (0.6, 0.065), note='light painted band on the lid front, above the working area')
    # Folding handle lying on the lid.
    for x in (-0.35, 0.35):
        box(p, dark, (0.06, 0.03, 0.07), (x, 0.93, -0.29), bevel=0.006)
    tube(p, dark, [(-0.35, 0.95, -0.29), (-0.34, 0.95, -0.38), (-0.3, 0.95, -0.42), (0.3, 0.95, -0.42),
                   (0.34, 0.95, -0.38), (0.35, 0.95, -0.29)], 0.014, 10)
    # Cam latch on the right end, catch on the lid.
    cyl(p, dark, 0.03, 0.03, (1.125, 0.7, -0.25), axis='x', segs=16)
    box(p, dark, (0.02, 0.36, 0.13), (1.125, 0.52, -0.25), bevel=0.008, segs=2)
    box(p, dark, (0.03, 0.06, 0.2), (1.13, 0.84, -0.25), bevel=0.006)
    # Hinge along the back top edge.
    cyl(p, dark, 0.024, 2.0, (0, 0.8, -0.51), axis='x', segs=12)
    for x in (-0.9, 0.0, 0.9):
        box(p, dark, (0.2, 0.1, 0.012), (x, 0.76, -0.506))
    p.attach['working_area'] = {'center': [0, 0, 0], 'size': [2.0, 1.5]}
    p.label('front', (0, -0.05, 0), (2.0, 1.5), note='flat olive side, the working area (mid tone)')
    return p


def casing_toolbox():
    p = K.Part('casing_toolbox', 'casing',
               summary='Red steel toolbox: domed lid with a chrome handle and black grip, latches, black '
                       'skid base, maker badge on the lid and an inventory sticker on the back')
    red = mat('toolbox_red', (196, 40, 32), 0.3, 0.42)
    black = mat('black_plastic', (44, 44, 46), 0.0, 0.55)
    chrome = mat('chrome', (226, 228, 232), 0.7, 0.22)
    sticker = mat('toolbox_stickers', (240, 238, 228), 0.0, 0.6, tex='toolbox_stickers', emit=0.35)
    bm = _body(p, None, (2.3, 1.65, 0.55), (0, -0.025, -0.275), 0.02, 2)
    for n in ((1, 0, 0), (-1, 0, 0)):
        end = _face(bm, n)
        bmesh.ops.inset_region(bm, faces=[end], thickness=0.06, depth=0.0, use_even_offset=True)
        bmesh.ops.inset_region(bm, faces=[end], thickness=0.01, depth=0.01, use_even_offset=True)
    bm.normal_update()
    K.uv_box(bm, 1.0)
    p.add(K.finish(bm), red)
    box(p, red, (2.34, 0.16, 0.59), (0, 0.88, -0.275), bevel=0.03, segs=3)
    box(p, red, (2.2, 0.04, 0.45), (0, 0.97, -0.275), bevel=0.015, segs=2)
    decal(p, sticker, (0, 0.875, 0.0155), (0.38, 0.095), ATLAS['toolbox_badge'], normal='z')
    cyl(p, chrome, 0.024, 0.014, (0.7, 0.875, 0.02), segs=16, bevel=0.004)
    box(p, black, (0.006, 0.022, 0.004), (0.7, 0.875, 0.027))
    # Handle: chrome bar on black pivots, with a black grip.
    for x in (-0.45, 0.45):
        box(p, black, (0.06, 0.05, 0.09), (x, 1.0, -0.275), bevel=0.01, segs=2)
    tube(p, chrome, [(-0.45, 1.0, -0.275), (-0.45, 1.08, -0.275), (-0.41, 1.12, -0.275), (0.41, 1.12, -0.275),
                     (0.45, 1.08, -0.275), (0.45, 1.0, -0.275)], 0.02, 12)
    cyl(p, black, 0.034, 0.6, (0, 1.12, -0.275), axis='x', segs=16, bevel=0.01)
    # Latches at the seam, front corners and both ends.
    for x in (-0.92, 0.92):
        box(p, chrome, (0.1, 0.15, 0.012), (x, 0.79, 0.006), bevel=0.004)
        cyl(p, chrome, 0.012, 0.1, (x, 0.86, 0.014), axis='x', segs=10)
    for s in (-1, 1):
        box(p, chrome, (0.012, 0.15, 0.1), (s * 1.156, 0.79, -0.275), bevel=0.004)
    # Stamped bead along the front's foot, below the working area.
    box(p, red, (2.2, 0.03, 0.008), (0, -0.8, 0.0), bevel=0.0035, segs=2)
    # Skid base and feet.
    box(p, black, (2.34, 0.06, 0.59), (0, -0.88, -0.275), bevel=0.012, segs=2)
    for x in (-1.0, 1.0):
        for z in (-0.08, -0.47):
            cyl(p, black, 0.035, 0.02, (x, -0.92, z), axis='y', segs=12)
    # Back sticker.
    decal(p, sticker, (-0.4, 0.0, -0.55), (0.8, 0.4), ATLAS['toolbox_back'], normal='-z')
    p.label_on_decal('back_sticker_field', (-0.4, 0.0, -0.55), (0.8, 0.4), ATLAS['toolbox_back'],
                     ATLAS['toolbox_back_blank'], '-z', 'blank "contents" field on the inventory sticker')
    p.label('lid_front_left', (-0.55, 0.875, 0.02), (0.5, 0.09), note='red lid front beside the badge')
    p.label('front', (0, -0.05, 0), (2.0, 1.5), note='red front, the working area')
    p.attach['working_area'] = {'center': [0, 0, 0], 'size': [2.0, 1.5]}
    return p


def casing_timerboard():
    p = K.Part('casing_timerboard', 'casing',
               summary='Timer box on a circuit board: a green board (the working area) on brass standoffs '
                       'over a light grey enclosure with a battery door and a printed label on the back')
    board = mat('timerboard_pcb', (30, 110, 58), 0.1, 0.5, tex='timerboard_pcb')
    abs_ = mat('enclosure_abs', (196, 198, 192), 0.0, 0.5)
    brass = mat('brass', (214, 176, 96), 0.7, 0.32)
    label = mat('timerbox_label', (232, 232, 226), 0.0, 0.6, tex='timerbox_label', emit=0.35)
    bm = box(p, board, (2.2, 1.7, 0.025), (0, 0, -0.0125), bevel=0.004)
    K.uv_planar(bm, list(bm.faces), ATLAS['timerboard'], (1, 0, 0), (0, 1, 0))
    corners = [(sx * 1.03, sy * 0.78) for sx in (-1, 1) for sy in (-1, 1)]
    for x, y in corners:
        cyl(p, brass, 0.04, 0.003, (x, y, 0.0015), segs=16)
        prism(p, brass, K.hex_poly(0.032), 0.003, 0.02, center=(x, y, 0), top_scale=0.9)
        cyl(p, brass, 0.012, 0.01, (x, y, 0.025), segs=10)
        prism(p, brass, K.hex_poly(0.03), -0.1, -0.025, center=(x, y, 0))
    # Edge connector: brass fingers printed along the bottom edge are on the texture; a header strip on top.
    box(p, abs_, (2.1, 1.6, 0.24), (0, 0, -0.22), bevel=0.04, segs=3)
    box(p, abs_, (2.16, 1.66, 0.02), (0, 0, -0.11), bevel=0.008)
    # Back: battery door with screws, label.
    box(p, abs_, (0.62, 0.36, 0.012), (-0.45, -0.32, -0.346), bevel=0.006)
    for x in (-0.72, -0.18):
        cyl(p, brass, 0.014, 0.006, (x, -0.32, -0.353), segs=10)
    for x, y in [(sx * 0.95, sy * 0.7) for sx in (-1, 1) for sy in (-1, 1)]:
        cyl(p, brass, 0.016, 0.006, (x, y, -0.343), segs=10)
    decal(p, label, (0.45, 0.3, -0.34), (0.56, 0.28), ATLAS['timerbox_label'], normal='-z')
    p.label_on_decal('back_label_field', (0.45, 0.3, -0.34), (0.56, 0.28), ATLAS['timerbox_label'],
                     ATLAS['timerbox_label_blank'], '-z', 'blank field on the timer box label')
    p.label_on_decal('board_silkscreen', (0, 0, 0), (2.2, 1.7), ATLAS['timerboard'], ATLAS['timerboard_blank'], 'z',
                     'white silkscreen box printed on the board, lower right')
    p.attach['working_area'] = {'center': [0, 0, 0], 'size': [2.0, 1.5]}
    p.attach['board_nuts'] = [K.r3((x, y, 0.02)) for x, y in corners]
    return p


ALL = [casing_steel, casing_briefcase, casing_pipes, casing_ammo, casing_toolbox, casing_timerboard]
