# The parts levels mount on a casing: terminals, screws, lids, timer, LEDs, antennas, keypad, battery
# pack, circuit board and plates.
#
# Two frames, written into kit.json as "frame":
# - "front" parts sit on a casing's front: their back is at local z = 0 and they stand out along +z.
# - "surface" parts replace the meshes of the game's lid, screw and button prefabs, which are modelled
#   lying on a surface with +y out of it and stood up by the level with rotation [90, 0, 0]
#   (local +y becomes game +z, local -z becomes game +y). Their print reads upright after that turn.
import math

import bmesh
from mathutils import Matrix, Vector

import kitlib as K
from kitlib import ATLAS, box, cyl, decal, lathe, mat, prism, tube


def atlas_mat():
    return mat('modules_print', (200, 200, 200), 0.0, 0.55, tex='modules')


def atlas_glow():
    return mat('modules_print_lit', (200, 200, 200), 0.0, 0.55, tex='modules', emit=0.6)


def brass():
    return mat('brass', (214, 176, 96), 0.7, 0.32)


def zinc():
    return mat('zinc_steel', (204, 206, 210), 0.6, 0.34)


def chrome():
    return mat('chrome', (226, 228, 232), 0.7, 0.22)


def black_plastic():
    return mat('black_plastic', (44, 44, 46), 0.0, 0.55)


def tin():
    return mat('tin', (206, 208, 212), 0.65, 0.3)


# ---------------------------------------------------------------------------------------------------
# Terminals

TERMINAL_PITCH = 0.25
POST_TOP = 0.1


def _post(p, x, y, metal):
    # A level carries up to 64 of these, so they are kept to a few hundred triangles: the shaft's ends
    # are hidden in the nut and the cap, and smooth shading rounds the low facet counts at this size.
    prism(p, metal, K.hex_poly(0.03), 0.035, 0.05, center=(x, y, 0), top_scale=0.92)
    cyl(p, metal, 0.011, 0.03, (x, y, 0.062), segs=8, caps=False)
    cyl(p, metal, 0.028, 0.026, (x, y, POST_TOP - 0.013), segs=12, bevel=0.004, bevel_segs=1)
    # The cap's clamp hole, across x, so a wire seen end-on appears to go into it.
    cyl(p, mat('terminal_hole', (30, 30, 30), 0.0, 0.8), 0.009, 0.058, (x, y, POST_TOP - 0.01), axis='x', segs=8)


def terminal(n):
    name = 'terminal_%d' % n
    p = K.Part(name, 'terminal',
               summary=('single binding post on a bakelite pad' if n == 1 else
                        'strip of %d brass binding posts on bakelite, %.2f m apart, with a marker strip' % (n, TERMINAL_PITCH)))
    bake = mat('bakelite', (128, 58, 40), 0.0, 0.45)
    metal = brass()
    ink = atlas_mat()
    posts = []
    if n == 1:
        box(p, bake, (0.12, 0.12, 0.035), (0, 0, 0.0175), bevel=0.008, segs=1)
        _post(p, 0, 0, metal)
        posts.append((0, 0, POST_TOP))
        for x, y in ((-0.043, -0.043), (0.043, 0.043)):
            cyl(p, metal, 0.009, 0.004, (x, y, 0.037), segs=6)
        p.attach['mount_screws'] = [K.r3((-0.043, -0.043, 0.039)), K.r3((0.043, 0.043, 0.039))]
    else:
        length = n * TERMINAL_PITCH
        box(p, bake, (0.14, length, 0.035), (0, 0, 0.0175), bevel=0.008, segs=2)
        for i in range(n):
            y = (i - (n - 1) / 2) * TERMINAL_PITCH
            _post(p, -0.02, y, metal)
            posts.append((-0.02, y, POST_TOP))
            p.label('marker_%d' % (i + 1), (0.045, y, 0.0366), (0.036, 0.09),
                    note='white marker strip beside post %d' % (i + 1))
        for i in range(n - 1):  # barriers between posts
            y = (i + 1 - n / 2) * TERMINAL_PITCH
            box(p, bake, (0.14, 0.014, 0.03), (0, y, 0.05), bevel=0.004)
        for s in (-1, 1):
            cyl(p, metal, 0.012, 0.004, (-0.02, s * (length / 2 - 0.04), 0.037), segs=10)
        decal(p, ink, (0.045, 0, 0.035), (0.04, length - 0.04), ATLAS['marker_strip'], offset=0.0012)
        p.attach['mount_screws'] = [K.r3((-0.02, s * (length / 2 - 0.04), 0.039)) for s in (-1, 1)]
    p.attach['post_tops'] = [K.r3(q) for q in posts]
    p.notes.append('A wire end goes at a post top: the wire prefabs end at their local x = -0.45 and +0.45, '
                   'y = 0, so a wire reaching from one post to another sits with those ends on post_tops.')
    return p


# ---------------------------------------------------------------------------------------------------
# Screws and lids (surface frame)


def _d_shape(r, gap, segs=10, side=1):
    """Half of a slotted head outline (x, z): the part of the disc with side*x >= gap/2."""
    a0 = math.asin(min(0.99, gap / 2 / r))
    pts = []
    for i in range(segs + 1):
        a = -math.pi / 2 + a0 + (math.pi - 2 * a0) * i / segs
        pts.append((side * r * math.cos(a), r * math.sin(a)))
    if side < 0:
        pts.reverse()
    return pts


def _quarter(r, gap, quadrant, segs=6):
    """One quarter of a cross-slotted head outline."""
    a0 = math.asin(min(0.99, gap / 2 / r))
    sx, sy = [(1, 1), (-1, 1), (-1, -1), (1, -1)][quadrant]
    pts = [(sx * gap / 2, sy * gap / 2)]
    arc = []
    for i in range(segs + 1):
        a = a0 + (math.pi / 2 - 2 * a0) * i / segs
        arc.append((sx * r * math.cos(a), sy * r * math.sin(a)))
    pts += arc
    # keep counter-clockwise
    area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]))
    return pts if area > 0 else list(reversed(pts))


def screw(kind):
    name = 'screw_' + kind
    p = K.Part(name, 'screw', frame='surface',
               summary='%s cheese-head screw, head 30 mm across and 6 mm tall, short threaded shank'
                       % ('slotted' if kind == 'slot' else 'cross-head'))
    steel = zinc()
    r, gap = 0.015, 0.0032
    lathe(p, steel, [(0, 0), (r, 0), (r, 0.0028), (0, 0.0028)], axis='y', segs=16)
    if kind == 'slot':
        for side in (1, -1):
            poly = [(x, -z) for x, z in _d_shape(r, gap, side=side)]
            prism(p, steel, poly, 0.0028, 0.006, axis='y', top_scale=0.94)
    else:
        for q in range(4):
            poly = [(x, -z) for x, z in _quarter(r, gap, q)]
            prism(p, steel, poly, 0.0028, 0.006, axis='y', top_scale=0.94)
    prof = [(0.0062, 0)]
    y = 0.0
    # The shank only shows while the screw spins out: four coarse turns of thread are enough.
    for i in range(4):
        prof += [(0.0062, y - 0.0021), (0.0052, y - 0.0037)]
        y -= 0.0042
    prof += [(0.0045, -0.018), (0.0, -0.021)]
    lathe(p, steel, prof, axis='y', segs=8)
    p.attach['head_top'] = [0, 0.006, 0]
    p.attach['axis_out'] = [0, 1, 0]
    p.attach['shank_tip'] = [0, -0.021, 0]
    p.notes.append('Origin at the head\'s bottom centre; +y points out of the surface the screw is in. On a '
                   'lid panel (top at y = 0.01) put the screw at the hole\'s position with y = 0.01.')
    return p


LIDS = {
    'lid_2screw': ((0.3, 0.2), [(-0.12, 0.0), (0.12, 0.0)]),
    'lid_4screw': ((0.3, 0.2), [(-0.12, -0.08), (0.12, -0.08), (-0.12, 0.08), (0.12, 0.08)]),
    'lid_4screw_large': ((0.46, 0.3), [(-0.195, -0.115), (0.195, -0.115), (-0.195, 0.115), (0.195, 0.115)]),
}


def lid(name):
    (w, d), holes = LIDS[name]
    p = K.Part(name, 'lid', frame='surface',
               summary='painted steel access panel %.2f x %.2f m, 20 mm thick, bevelled edges, %d screw holes, '
                       'printed "ACCESS PANEL" label' % (w, d, len(holes)))
    paint = mat('lid_paint', (156, 162, 166), 0.3, 0.5)
    ink = mat('lid_label', (236, 226, 150), 0.0, 0.55, tex='lid_label')
    plate = K.solid_box((w, 0.02, d), bevel=0.005, segs=2)
    cutters = []
    for x, z in holes:
        cutters.append(K.solid_cyl(0.0068, 0.05, (x, 0, z), axis='y', segs=16))
        # a shallow countersink so the hole reads when the screw is out
        cs = K.new_bm()
        bmesh.ops.create_cone(cs, cap_ends=True, segments=16, radius1=0.0068, radius2=0.012, depth=0.004)
        K.transform(cs, K.axis_matrix('y'))
        bmesh.ops.translate(cs, vec=Vector((x, 0.0085, z)), verts=cs.verts)
        cutters.append(cs)
    bm = K.boolean_cut(plate, cutters)
    K.uv_box(bm, 2.0)
    p.add(K.finish(bm), paint)
    # The label fills the space between the screws, upright once the lid stands on the bomb.
    lw = (min(abs(x) for x, _ in holes) * 2 - 0.06)
    lh = lw / 2
    if lh > d - 0.06:
        lh = d - 0.06
        lw = lh * 2
    decal(p, ink, (0, 0.01, 0), (lw, lh), ATLAS['lid_label'], normal='y', offset=0.0008)
    p.label_on_decal('label_field', (0, 0.0108, 0), (lw, lh), ATLAS['lid_label'], ATLAS['lid_label_blank'], 'y',
                     'blank field of the printed label; reads upright after the prefab turn')
    p.attach['screw_holes'] = [K.r3((x, 0.01, z)) for x, z in holes]
    p.attach['thickness'] = 0.02
    p.notes.append('Same footprint and hole positions as the game\'s LidPlain prefabs (%s), so the model can '
                   'replace their box mesh; put each screw at a hole with y = 0.01 (the top face).'
                   % ('LidPlain2' if len(holes) == 2 else 'LidPlain4' if w < 0.4 else 'a larger panel'))
    return p


# ---------------------------------------------------------------------------------------------------
# Timer module

# The game's Display4 prefab, in its own units (before its root scale): digits at x -2.6, -1.8, -0.8, 0,
# each 0.62 wide and 1.0 tall, the decimal dot out to x = 0.45; segment boxes 0.04 deep.
DIGITS_MIN_X, DIGITS_MAX_X, DIGITS_HALF_H, SEGMENT_DEPTH = -2.91, 0.45, 0.51, 0.04


def timer(name, scale):
    p = K.Part(name, 'timer',
               summary='timer housing with a recessed dark window for the game\'s Display4 at scale %.2f, '
                       'MIN/SEC fascia, corner screws, two wire lugs on top' % scale)
    housing = mat('timer_housing', (86, 92, 102), 0.1, 0.45)
    glass = mat('timer_glass', (14, 16, 18), 0.0, 0.08)
    fascia = mat('timer_fascia', (206, 208, 210), 0.0, 0.5, tex='timer_fascia')
    metal = zinc()
    dw = (DIGITS_MAX_X - DIGITS_MIN_X) * scale
    dh = 2 * DIGITS_HALF_H * scale
    ww, wh = dw + 0.6 * scale, dh + 0.5 * scale
    fh = 0.5 * scale  # fascia strip under the window
    margin = 0.05 if scale > 0.07 else 0.03
    depth = 0.07 if scale > 0.07 else 0.05
    hw, hh = ww + 2 * margin, wh + fh + 2.5 * margin
    wy = hh / 2 - margin - wh / 2
    recess = 0.012 if scale > 0.07 else 0.008
    body = K.solid_box((hw, hh, depth), (0, 0, depth / 2), bevel=0.01, segs=2)
    cut = K.solid_box((ww, wh, recess * 2), (0, wy, depth), bevel=0.004, segs=1)
    bm = K.boolean_cut(body, [cut])
    K.uv_box(bm, 1.0)
    p.add(K.finish(bm), housing)
    glass_z = depth - recess
    box(p, glass, (ww - 0.004, wh - 0.004, 0.004), (0, wy, glass_z - 0.002 + 0.0005))
    fy = wy - wh / 2 - margin * 0.4 - fh / 2
    decal(p, fascia, (0, fy, depth), (ww, fh), ATLAS['timer_fascia'], offset=0.0008)
    for sx in (-1, 1):
        for sy in (-1, 1):
            cyl(p, metal, 0.009 if scale > 0.07 else 0.006, 0.004, (sx * (hw / 2 - margin / 2), sy * (hh / 2 - margin / 2), depth + 0.002), segs=10)
        # Wire lugs on the top edge.
        lug_x = sx * hw * 0.3
        box(p, metal, (0.03, 0.02, 0.02), (lug_x, hh / 2 + 0.01, depth / 2), bevel=0.003)
        cyl(p, metal, 0.008, 0.006, (lug_x, hh / 2 + 0.023, depth / 2), axis='y', segs=10)
    p.attach['display_window'] = {'center': K.r3((0, wy, glass_z)), 'size': [round(ww, 4), round(wh, 4)]}
    p.attach['display4'] = {
        'position': K.r3((-(DIGITS_MIN_X + DIGITS_MAX_X) / 2 * scale, wy, glass_z + SEGMENT_DEPTH / 2 * scale + 0.001)),
        'scale': [scale, scale, scale]}
    p.attach['wire_lugs'] = [K.r3((sx * hw * 0.3, hh / 2 + 0.026, depth / 2)) for sx in (-1, 1)]
    p.label('fascia', (0, fy, depth + 0.0009), (ww, fh), note='printed MIN / SEC fascia under the window')
    p.label('top_face', (0, hh / 2, depth / 2), (hw * 0.4, depth * 0.7), normal=(0, 1, 0), up=(0, 0, -1),
            note='housing top between the lugs (mid grey)')
    p.notes.append('Put the game\'s Display4 prefab at display4.position with display4.scale: its digits then '
                   'fill the window, just in front of the dark glass.')
    return p


# ---------------------------------------------------------------------------------------------------
# LEDs

LED_SEAT_Z = 0.036


def _bezel(p, x, y, metal, gasket):
    lathe(p, metal, [(0.055, 0), (0.055, 0.006), (0.047, 0.009), (0.045, 0.03), (0.04, 0.036), (0.033, 0.036),
                     (0.033, 0.022)], center=(x, y, 0), segs=16)
    lathe(p, gasket, [(0.034, 0.021), (0.0, 0.021)], center=(x, y, 0), segs=16)
    prism(p, metal, K.hex_poly(0.05, math.pi / 6), 0.006, 0.016, center=(x, y, 0))


def led_housing():
    p = K.Part('led_housing', 'led', summary='chrome LED bezel with a hex lock nut; the game\'s Led sits in it')
    _bezel(p, 0, 0, chrome(), black_plastic())
    p.attach['led_seat'] = K.r3((0, 0, LED_SEAT_Z))
    p.notes.append('Put the game\'s Led prefab (sphere radius 0.03) at led_seat: it sits in the bezel\'s lip '
                   'with its front half showing.')
    return p


def led_panel_3():
    p = K.Part('led_panel_3', 'led', summary='aluminium strip with three LED bezels and a printed 1-2-3 legend')
    plate = mat('led_panel_plate', (190, 194, 198), 0.35, 0.45)
    box(p, plate, (0.54, 0.18, 0.012), (0, 0, 0.006), bevel=0.004, segs=2)
    seats = []
    for x in (-0.17, 0.0, 0.17):
        lift = 0.012
        lathe(p, chrome(), [(0.05, lift), (0.05, lift + 0.005), (0.043, lift + 0.008), (0.041, lift + 0.024),
                            (0.036, lift + 0.03), (0.033, lift + 0.03), (0.033, lift + 0.016)], center=(x, 0.025, 0), segs=16)
        lathe(p, black_plastic(), [(0.034, lift + 0.015), (0.0, lift + 0.015)], center=(x, 0.025, 0), segs=16)
        seats.append((x, 0.025, lift + 0.03))
    decal(p, atlas_mat(), (0, -0.055, 0.012), (0.5, 0.0625), ATLAS['led_strip'], offset=0.0008)
    for sx in (-1, 1):
        for sy in (-1, 1):
            cyl(p, chrome(), 0.008, 0.003, (sx * 0.25, sy * 0.065, 0.0135), segs=10)
    p.attach['led_seats'] = [K.r3(s) for s in seats]
    for i, x in enumerate((-0.17, 0.0, 0.17)):
        p.label('legend_%d' % (i + 1), (x, -0.055, 0.0129), (0.14, 0.055), note='legend under LED %d (printed 1, 2, 3)' % (i + 1))
    return p


# ---------------------------------------------------------------------------------------------------
# Antennas


def antenna_fm():
    p = K.Part('antenna_fm', 'antenna', summary='AM/FM telescopic whip: base plate, swivel mount and four '
                                                'chrome sections pulled out, about 0.9 m tall')
    base = black_plastic()
    metal = chrome()
    ink = atlas_mat()
    box(p, base, (0.16, 0.12, 0.014), (0, 0, 0.007), bevel=0.004, segs=2)
    decal(p, ink, (0, -0.04, 0.014), (0.12, 0.015), ATLAS['band_fm'], offset=0.0008)
    lathe(p, metal, [(0.03, 0.014), (0.03, 0.03), (0.022, 0.04), (0.018, 0.05)], segs=16)
    K.sphere(p, metal, 0.022, (0, 0, 0.062), segs=16, rings=8)
    y = 0.062
    sections = [(0.011, 0.25), (0.0085, 0.23), (0.0065, 0.21), (0.005, 0.19)]
    for r, length in sections:
        lathe(p, metal, [(r, 0), (r, length - 0.012), (r + 0.002, length - 0.01), (r + 0.002, length), (r * 0.6, length)],
              center=(0, y, 0.062), axis='y', segs=12)
        y += length - 0.01
    K.sphere(p, metal, 0.008, (0, y + 0.006, 0.062), segs=10, rings=6)
    p.attach['whip_tip'] = K.r3((0, y + 0.014, 0.062))
    p.attach['whip_axis'] = [0, 1, 0]
    p.label('base_plate', (0, -0.04, 0.0149), (0.12, 0.015), note='printed "AM / FM" on the base plate')
    return p


def antenna_gsm():
    p = K.Part('antenna_gsm', 'antenna', summary='GSM/LTE module board: LTE shield can, SIM holder, SMA '
                                                 'connector and a stubby rubber antenna')
    ink = atlas_mat()
    rubber = black_plastic()
    gold = brass()
    metal = tin()
    bm = box(p, ink, (0.24, 0.16, 0.012), (0, 0, 0.006), bevel=0.002)
    K.uv_planar(bm, list(bm.faces), ATLAS['board_small'], (1, 0, 0), (0, 1, 0))
    can = box(p, ink, (0.1, 0.08, 0.014), (-0.05, -0.02, 0.019), bevel=0.002)
    K.uv_planar(can, [f for f in can.faces if f.normal.z > 0.5], ATLAS['lte_can'], (1, 0, 0), (0, 1, 0))
    K.uv_planar(can, [f for f in can.faces if f.normal.z <= 0.5], ATLAS['grey'], (1, 0, 0), (0, 1, 0))
    box(p, metal, (0.062, 0.048, 0.006), (0.07, -0.035, 0.015), bevel=0.001)
    # SMA connector on the top edge, antenna standing up from it.
    box(p, gold, (0.03, 0.02, 0.02), (0.06, 0.07, 0.022), bevel=0.002)
    prism(p, gold, K.hex_poly(0.013), 0.08, 0.095, center=(0.06, 0, 0.022), axis='y')
    lathe(p, rubber, [(0.0, 0.095), (0.015, 0.095), (0.015, 0.115), (0.011, 0.122), (0.013, 0.13), (0.013, 0.25),
                      (0.011, 0.265), (0.006, 0.272), (0.0, 0.274)], center=(0.06, 0, 0.022), axis='y', segs=14)
    for i in range(3):  # ribs at the antenna's foot
        lathe(p, rubber, [(0.0142, 0.135 + i * 0.012), (0.0142, 0.14 + i * 0.012)], center=(0.06, 0, 0.022), axis='y', segs=14)
    decal(p, ink, (-0.06, 0.05, 0.012), (0.09, 0.011), ATLAS['band_gsm'], offset=0.0008)
    p.attach['antenna_tip'] = K.r3((0.06, 0.274, 0.022))
    p.attach['mount_holes'] = [K.r3((sx * 0.11, sy * 0.07, 0.012)) for sx in (-1, 1) for sy in (-1, 1)]
    p.label('band_label', (-0.06, 0.05, 0.0129), (0.09, 0.011), note='printed "GSM / LTE"')
    p.label('shield_can', (-0.05, -0.02, 0.0261), (0.09, 0.07), note='light shield can with "LTE CAT-M1" print')
    return p


def antenna_wifi():
    p = K.Part('antenna_wifi', 'antenna', summary='WiFi unit: white housing with a lit status label and two '
                                                  'hinged paddle antennas')
    shell = mat('wifi_shell', (232, 234, 236), 0.0, 0.4)
    paddle = black_plastic()
    glow = atlas_glow()
    box(p, shell, (0.36, 0.12, 0.05), (0, 0, 0.025), bevel=0.012, segs=2)
    decal(p, glow, (0, -0.005, 0.05), (0.3, 0.075), ATLAS['wifi_label'], offset=0.0008)
    tips = []
    for s in (-1, 1):
        x = s * 0.14
        box(p, paddle, (0.04, 0.02, 0.03), (x, 0.068, 0.025), bevel=0.004)
        cyl(p, paddle, 0.013, 0.044, (x, 0.083, 0.025), axis='x', segs=12)
        ang = math.radians(-s * 12)
        rot = Matrix.Rotation(ang, 4, 'Z')
        h = 0.2
        c = Vector((x, 0.083, 0.025)) + rot @ Vector((0, h / 2 + 0.01, 0))
        bm = box(p, paddle, (0.034, h, 0.012), (0, 0, 0), bevel=0.006, segs=2)
        K.transform(bm, rot)
        bmesh.ops.translate(bm, vec=c, verts=bm.verts)
        tips.append(Vector((x, 0.083, 0.025)) + rot @ Vector((0, h + 0.01, 0)))
    p.attach['antenna_tips'] = [K.r3(t) for t in tips]
    p.label_on_decal('label_field', (0, -0.005, 0.05), (0.3, 0.075), ATLAS['wifi_label'], ATLAS['wifi_label_blank'], 'z',
                     'white field on the glowing status label')
    return p


# ---------------------------------------------------------------------------------------------------
# Keypad

KEY_PITCH = 0.2
KEY_ROWS = [['1', '2', '3', 'A'], ['4', '5', '6', 'B'], ['7', '8', '9', 'C'], ['star', '0', 'hash', 'D']]
KEY_SIZE = 0.074  # before the level's scale (Level 19 scales its keys by 2)
KEY_HEIGHT = 0.02


def _keycap(target, material, legend, matrix=None):
    """A square key cap in the surface frame (+y out, centred), its whole top printed with the legend's
    atlas cell; the cell's edge colour covers the sides."""
    rect = ATLAS['key_' + legend.lower()]
    bm = K.solid_box((KEY_SIZE, KEY_SIZE, KEY_HEIGHT))
    # round the four corners seen from above, then soften the top edge
    bmesh.ops.bevel(bm, geom=[e for e in bm.edges if abs((e.verts[0].co - e.verts[1].co).normalized().z) > 0.99],
                    offset=0.012, segments=3, profile=0.5, affect='EDGES', clamp_overlap=True)
    bmesh.ops.bevel(bm, geom=[e for e in bm.edges if all(v.co.z > KEY_HEIGHT / 2 - 1e-6 for v in e.verts)],
                    offset=0.004, segments=2, profile=0.5, affect='EDGES', clamp_overlap=True)
    K.transform(bm, K.axis_matrix('y'))  # +z (the top) to +y; the box's +y edge goes to -z
    bm.normal_update()
    top = [f for f in bm.faces if f.normal.y > 0.2]
    side = [f for f in bm.faces if f.normal.y <= 0.2]
    half = KEY_SIZE / 2
    K.uv_planar(bm, top, rect, (1, 0, 0), (0, 0, -1), bounds=(-half, half, -half, half))
    edge = (rect[0], rect[1], rect[0] + 0.002, rect[1] + 0.002)
    K.uv_planar(bm, side, edge, (1, 0, 0), (0, 1, 0))
    if matrix is not None:
        K.transform(bm, matrix)
    return target.add(K.finish(bm), material)


def keycap(legend):
    shown = {'star': '*', 'hash': '#'}.get(legend, legend)
    p = K.Part('key_' + legend.lower(), 'key', frame='surface',
               summary='key cap "%s": rounded square %.0f mm, printed legend' % (shown, KEY_SIZE * 1000))
    _keycap(p, mat('keycaps', (58, 60, 66), 0.0, 0.45, tex='keycaps'), legend)
    p.attach['top'] = [0, KEY_HEIGHT / 2, 0]
    p.notes.append('Replaces the ElementPress cylinder: same frame (centred, +y out, 20 mm tall); stand it up '
                   'with rotation [90, 0, 0] as Level 19 does, at any scale.')
    return p


def button_cap(legend):
    p = K.Part('button_' + legend.lower(), 'key', frame='surface',
               summary='round push-button cap "%s", 60 mm across before scale' % legend.upper())
    keys = mat('keycaps', (58, 60, 66), 0.0, 0.45, tex='keycaps')
    rect = ATLAS['key_' + legend.lower()]
    bm = lathe(p, keys, [(0.03, -0.01), (0.03, 0.005), (0.028, 0.0085), (0.024, 0.01), (0.0, 0.0105)], axis='y', segs=24)
    bm.normal_update()
    top = [f for f in bm.faces if f.normal.y > 0.5]
    side = [f for f in bm.faces if f.normal.y <= 0.5]
    K.uv_planar(bm, top, rect, (1, 0, 0), (0, 0, -1), bounds=(-0.03, 0.03, -0.03, 0.03))
    K.uv_planar(bm, side, (rect[0], rect[1], rect[0] + 0.002, rect[1] + 0.002), (1, 0, 0), (0, 1, 0))
    # a chrome ring round the cap's foot
    lathe(p, chrome(), [(0.036, -0.01), (0.036, -0.004), (0.031, -0.003), (0.031, -0.01)], axis='y', segs=24)
    p.attach['top'] = [0, 0.0105, 0]
    p.notes.append('Same size and frame as the ElementPress cylinder (radius 0.03, 20 mm, +y out).')
    return p


def _keypad_base(p, with_caps):
    plate = mat('keypad_plate', (150, 154, 160), 0.4, 0.48)
    rib = mat('keypad_rib', (64, 66, 72), 0.1, 0.5)
    ink = atlas_mat()
    box(p, plate, (0.9, 1.0, 0.012), (0, 0.05, 0.006), bevel=0.008, segs=2)
    # raised frame and the ribs between the key wells
    for y, h in ((0.425, 0.05), (-0.425, 0.05)):
        box(p, rib, (0.9, h, 0.018), (0, y, 0.021), bevel=0.004)
    for x in (-0.425, 0.425):
        box(p, rib, (0.05, 0.8, 0.018), (x, 0, 0.021), bevel=0.004)
    for k in (-0.2, 0.0, 0.2):
        box(p, rib, (0.03, 0.8, 0.01), (k, 0, 0.017), bevel=0.003)
        box(p, rib, (0.8, 0.03, 0.01), (0, k, 0.017), bevel=0.003)
    decal(p, ink, (0, 0.49, 0.012), (0.6, 0.06), ATLAS['white'], offset=0.0008)
    for sx in (-1, 1):
        for y in (-0.425, 0.425):
            cyl(p, zinc(), 0.009, 0.004, (sx * 0.425, y, 0.032), segs=10)
    cells = {}
    for r, row in enumerate(KEY_ROWS):
        for c, legend in enumerate(row):
            cells[legend] = (-0.3 + c * KEY_PITCH, 0.3 - r * KEY_PITCH)
    if with_caps:
        keys = mat('keycaps', (58, 60, 66), 0.0, 0.45, tex='keycaps')
        for legend, (x, y) in cells.items():
            m = Matrix.Translation((x, y, 0.012 + KEY_HEIGHT)) @ Matrix.Rotation(math.radians(90), 4, 'X') @ Matrix.Scale(2, 4)
            _keycap(p, keys, legend, m)
    p.attach['key_cells'] = {('*' if k == 'star' else '#' if k == 'hash' else k): K.r3((x, y, 0.012)) for k, (x, y) in cells.items()}
    p.attach['key_origin_z_for_scale_2'] = round(0.012 + KEY_HEIGHT, 4)
    p.label('header', (0, 0.49, 0.0129), (0.6, 0.06), note='white strip above the keys')
    return p


def keypad_base():
    p = K.Part('keypad_base_4x4', 'keypad', summary='keypad bezel: light plate, dark frame and ribs round 16 '
                                                    'key wells on a %.1f m pitch, white header strip' % KEY_PITCH)
    _keypad_base(p, False)
    p.notes.append('For pressable keys: put one key_* model (Element prefab, rotation [90, 0, 0], scale 2) at '
                   'each key cell with z = key_origin_z_for_scale_2. Level 19\'s keys match this layout with '
                   'the keypad origin at (1.15, -0.08) on its casing front.')
    return p


def keypad_one_piece():
    p = K.Part('keypad_4x4', 'keypad', summary='keypad bezel with all 16 printed caps in place, one model, for '
                                               'show (no key moves)')
    _keypad_base(p, True)
    return p


# ---------------------------------------------------------------------------------------------------
# Battery pack, circuit board, plates


def battery_pack():
    p = K.Part('battery_pack', 'battery', summary='four 18650-style cells with printed wraps, taped together, '
                                                  'nickel strips, a pack label, red and black leads')
    ink = atlas_mat()
    nickel = tin()
    r, length = 0.045, 0.3
    wrap = ATLAS['battery_wrap']
    ys = [-0.135, -0.045, 0.045, 0.135]
    for y in ys:
        lathe(p, ink, [(r - 0.004, -length / 2), (r, -length / 2 + 0.004), (r, length / 2 - 0.004), (r - 0.004, length / 2)],
              center=(0, y, r), axis='-x', segs=20, uv_rect=(wrap[2], wrap[1], wrap[0], wrap[3]), uv_swap=True,
              rot0=-math.pi)
        cyl(p, nickel, 0.012, 0.006, (length / 2 + 0.002, y, r), axis='x', segs=12)
    for s in (-1, 1):
        box(p, nickel, (0.004, 0.34, 0.07), (s * (length / 2 + 0.006), 0, r), bevel=0.001)
    black = ATLAS['black']
    for x in (-0.1, 0.1):
        for size, c in [((0.05, 0.364, 0.003), (x, 0, 2 * r + 0.0015)), ((0.05, 0.003, 0.09), (x, 0.1815, r)),
                        ((0.05, 0.003, 0.09), (x, -0.1815, r))]:
            bm = box(p, ink, size, c)
            K.uv_fill(bm, black)
    decal(p, ink, (0, 0.0, 2 * r + 0.0004), (0.13, 0.065), ATLAS['pack_label'], offset=0.0008)
    leads = {}
    for name, y, region_name in (('lead_positive', 0.1, 'red'), ('lead_negative', -0.1, 'black')):
        # A gentle bend outwards: a quadratic curve from the end strip.
        a, b, c = Vector((length / 2 + 0.008, y, r)), Vector((length / 2 + 0.09, y, r + 0.01)), Vector((length / 2 + 0.13, y * 1.5, r + 0.01))
        pts = [tuple((1 - t) ** 2 * a + 2 * (1 - t) * t * b + t * t * c) for t in (0, 0.2, 0.4, 0.6, 0.8, 1.0)]
        bm = tube(p, ink, pts, 0.012, 10)
        K.uv_fill(bm, ATLAS[region_name])
        leads[name] = K.r3(pts[-1])
        cyl(p, nickel, 0.008, 0.02, (pts[-1][0] + 0.01, pts[-1][1], pts[-1][2]), axis='x', segs=8)
    p.attach.update(leads)
    p.label_on_decal('pack_label_field', (0, 0.0, 2 * r + 0.0012), (0.13, 0.065), ATLAS['pack_label'],
                     ATLAS['pack_label_blank'], 'z', 'blank line at the foot of the white pack label')
    p.notes.append('lead_positive / lead_negative are the ends of the red and black lead stubs, where a wire '
                   'from the level can continue (wire radius 0.025 is thicker than these 0.012 leads).')
    return p


def circuit_board():
    p = K.Part('circuit_board', 'board', summary='green circuit board 0.5 x 0.36 m with two DIP chips, a QFP '
                                                 'controller, three capacitors, five resistors, a crystal and a '
                                                 'pin header')
    ink = atlas_mat()
    metal = tin()
    bm = box(p, ink, (0.5, 0.36, 0.016), (0, 0, 0.008), bevel=0.002)
    K.uv_planar(bm, list(bm.faces), ATLAS['board'], (1, 0, 0), (0, 1, 0))
    top = 0.016
    for sx in (-1, 1):
        for sy in (-1, 1):
            cyl(p, metal, 0.012, 0.004, (sx * 0.225, sy * 0.155, top + 0.002), segs=10)

    def chip(region, size, c, pins_per_side, two_sided=True):
        body = box(p, ink, size, (c[0], c[1], top + 0.003 + size[2] / 2), bevel=0.0015)
        K.uv_planar(body, [f for f in body.faces if f.normal.z > 0.5], ATLAS[region], (1, 0, 0), (0, 1, 0))
        K.uv_planar(body, [f for f in body.faces if f.normal.z <= 0.5], ATLAS['black'], (1, 0, 0), (0, 1, 0))
        w, d = size[0], size[1]
        if two_sided:
            for i in range(pins_per_side):
                x = c[0] - w / 2 + (i + 0.5) * w / pins_per_side
                for s in (-1, 1):
                    box(p, metal, (0.006, 0.008, 0.012), (x, c[1] + s * (d / 2 + 0.003), top + 0.006))
        else:
            for s in (-1, 1):
                box(p, metal, (w * 0.85, 0.006, 0.002), (c[0], c[1] + s * (d / 2 + 0.003), top + 0.001))
                box(p, metal, (0.006, d * 0.85, 0.002), (c[0] + s * (w / 2 + 0.003), c[1], top + 0.001))

    chip('chip_dip', (0.12, 0.038, 0.012), (-0.1, 0.085), 8)
    chip('chip_dip2', (0.12, 0.038, 0.012), (-0.1, -0.0), 8)
    chip('chip_qfp', (0.065, 0.065, 0.008), (0.12, 0.075), 0, two_sided=False)
    for i, x in enumerate((0.06, 0.11, 0.16)):
        lathe(p, ink, [(0.016, top), (0.016, top + 0.045), (0.014, top + 0.048), (0.0, top + 0.048)],
              center=(x, -0.1, 0), segs=16, uv_rect=ATLAS['cap_wrap'])
    res = ATLAS['resistor']
    for i in range(5):
        y = -0.07 - i * 0.02
        x = -0.14
        lathe(p, ink, [(0.0, -0.018), (0.006, -0.017), (0.0065, -0.012), (0.0055, -0.008), (0.0055, 0.008),
                       (0.0065, 0.012), (0.006, 0.017), (0.0, 0.018)], center=(x, y, top + 0.008), axis='-x', segs=8,
              uv_rect=(res[2], res[1], res[0], res[3]), uv_swap=True)
        tube(p, metal, [(x - 0.035, y, top), (x - 0.03, y, top + 0.008), (x + 0.03, y, top + 0.008), (x + 0.035, y, top)],
             0.0012, 4, caps=False)
    crystal = box(p, metal, (0.03, 0.012, 0.01), (0.02, 0.085, top + 0.006), bevel=0.004, segs=2)
    header = box(p, ink, (0.1, 0.02, 0.02), (0.15, -0.15, top + 0.01), bevel=0.001)
    K.uv_fill(header, ATLAS['black'])
    for i in range(8):
        box(p, metal, (0.004, 0.004, 0.03), (0.15 - 0.0438 + i * 0.0125, -0.15, top + 0.015))
    # The board's printed blank box, in board coordinates.
    p.label_on_decal('silkscreen_box', (0, 0, top), (0.5, 0.36), ATLAS['board'], ATLAS['board_blank'], 'z',
                     'white silkscreen box printed on the board')
    p.attach['mount_screws'] = [K.r3((sx * 0.225, sy * 0.155, top + 0.004)) for sx in (-1, 1) for sy in (-1, 1)]
    p.attach['header_pins'] = [K.r3((0.15 - 0.0438 + i * 0.0125, -0.15, top + 0.03)) for i in range(8)]
    return p


def serial_plate():
    p = K.Part('serial_plate', 'plate', summary='riveted aluminium serial plate, 0.36 x 0.09 m, with blank '
                                                'SERIAL No. and TYPE fields')
    alu = mat('plate_alu', (200, 204, 208), 0.5, 0.35)
    ink = atlas_mat()
    prism(p, alu, K.rounded_rect(0.36, 0.09, 0.01, 3), 0, 0.004, top_scale=0.99)
    decal(p, ink, (0, 0, 0.004), (0.32, 0.08), ATLAS['serial_plate'], offset=0.0006)
    for x in (-0.168, 0.168):
        lathe(p, tin(), [(0.006, 0.004), (0.005, 0.0065), (0.0, 0.0075)], center=(x, 0, 0), segs=10)
    p.label_on_decal('serial_field', (0, 0, 0.0046), (0.32, 0.08), ATLAS['serial_plate'], ATLAS['serial_plate_blank'],
                     'z', 'blank field after "SERIAL No."')
    sub = ATLAS['serial_plate']
    type_field = (ATLAS['serial_plate_blank'][0], sub[1] + (sub[3] - sub[1]) * 0.08,
                  ATLAS['serial_plate_blank'][2], sub[1] + (sub[3] - sub[1]) * 0.42)
    p.label_on_decal('type_field', (0, 0, 0.0046), (0.32, 0.08), sub, type_field, 'z', 'field after "TYPE"')
    return p


def sticker():
    p = K.Part('sticker_warning', 'plate', summary='paper warning sticker 0.24 x 0.06 m, red border, blank field')
    ink = atlas_mat()
    bm = box(p, ink, (0.24, 0.06, 0.001), (0, 0, 0.0005))
    K.uv_planar(bm, [f for f in bm.faces if f.normal.z > 0.5], ATLAS['sticker'], (1, 0, 0), (0, 1, 0))
    K.uv_planar(bm, [f for f in bm.faces if f.normal.z <= 0.5], ATLAS['white'], (1, 0, 0), (0, 1, 0))
    p.label_on_decal('field', (0, 0, 0.001), (0.24, 0.06), ATLAS['sticker'], ATLAS['sticker_blank'], 'z',
                     'white field under the WARNING band')
    return p


ALL = ([lambda: [terminal(n) for n in (1, 2, 3, 4)],
        lambda: [screw('slot'), screw('cross')],
        lambda: [lid(n) for n in LIDS],
        lambda: [timer('timer_module', 0.1), timer('timer_module_small', 0.05)],
        led_housing, led_panel_3,
        antenna_fm, antenna_gsm, antenna_wifi,
        keypad_base, keypad_one_piece,
        lambda: [keycap(k) for row in KEY_ROWS for k in row],
        lambda: [button_cap(b) for b in ('OK', 'CLR', 'OFF', 'blank')],
        battery_pack, circuit_board, serial_plate, sticker])
