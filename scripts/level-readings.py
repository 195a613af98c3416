#!/usr/bin/env python3
# Maintainer tool, used by scripts/level-pictures: what the multimeter shows on a level's bomb, with each
# wire named by the printed labels of its two terminals, as a player would write the readings down (the
# reading is the sum of the potentials under the two probes; two probes on one whole wire read twice its
# potential). Usage: level-readings.py content/scenes/Level_N.json
import itertools
import json
import os
import sys

content = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'content')
scene_file = sys.argv[1]
objects = json.load(open(scene_file))['objects']
rig = next(o for o in objects if any(c.get('type') in ('BombRig',) for c in o.get('components', [])) or
           o.get('name') == 'LevelRig')


def prefab_potential(name):
    with open(os.path.join(content, 'prefabs', name + '.json')) as f:
        root = json.load(f)['root']
    fields = next(c['fields'] for c in root['components'] if c['type'] == 'WireContainer')
    return fields.get('PotentialFull', 0)


def wires(node, offset):
    for c in node.get('children', []):
        pos = c.get('position', [0, 0, 0])
        here = [offset[i] + pos[i] for i in range(3)]
        if c.get('prefab', '').startswith('Wire'):
            over = c.get('overrides', {}).get('', {}).get('components', {}).get('WireContainer', {})
            yield here, over.get('PotentialFull', prefab_potential(c['prefab']))
        elif not c.get('prefab') and c.get('name') not in ('Dressing', 'TerminalLabels'):
            yield from wires(c, here)


labels = []
for c in rig.get('children', []):
    if c.get('name') == 'TerminalLabels':
        labels = [(l['name'].replace('Label_', ''), l['position']) for l in c.get('children', [])]


def end_label(x, y, side):
    near = [(abs(p[1] - y) + abs(p[0] - x) * 0.2, n) for n, p in labels if (p[0] < x) == (side < 0)]
    return min(near)[1] if near else '?'


found = []
for (x, y, _), potential in wires(rig, [0, 0, 0]):
    found.append(('%s-%s' % (end_label(x, y, -1), end_label(x, y, 1)), potential))
found.sort()
print('Multimeter readings (two probes; a wire is named by its terminals):')
for name, p in found:
    print('  both probes on the wire %s: %gV' % (name, 2 * p))
if len(found) <= 10:
    for (a, pa), (b, pb) in itertools.combinations(found, 2):
        print('  one probe on %s, one on %s: %gV' % (a, b, pa + pb))
