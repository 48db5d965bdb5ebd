#!/usr/bin/env python3
"""Writes a synthetic skinned, animated character for timing exports.

    python3 bench/make_scene.py TRIANGLES FRAMES OUTPUT.gltf

The character has the skeleton of the example walker (30 bones of the
Meteor skeleton and its six dummies). Every bone carries a tube of shared,
indexed vertices around it; a tube's rings near the parent blend the two
bones. The tubes together hold TRIANGLES triangles (rounded up to whole
quads). Two materials, one textured. Every bone is keyed at every frame of
an animation FRAMES frames long at 30 frames a second. The buffer is written
beside the .gltf as OUTPUT.bin; the output is the same on every run.
"""

import array
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))
import make_example as walker  # noqa: E402

FLOAT, UBYTE, UINT = 5126, 5121, 5125
FPS = 30
SEGMENTS = 16  # quads around a tube


def tube(bone, rings, out):
    """A tube of `rings` rings of SEGMENTS quads around the bone's box."""
    _, material, lo, hi, _ = next(b for b in walker.BOXES if b[0] == bone)
    pos, nrm, uv, joints, weights, idx = out[material]
    joint = walker.BONES.index(bone)
    parent_name = walker.parent_of(bone)
    parent = walker.BONES.index(parent_name) if parent_name in walker.BONES else joint
    cx, cz = (lo[0] + hi[0]) / 2, (lo[2] + hi[2]) / 2
    rx, rz = (hi[0] - lo[0]) / 2, (hi[2] - lo[2]) / 2
    base = len(pos) // 3
    for r in range(rings + 1):
        t = r / rings
        y = hi[1] + (lo[1] - hi[1]) * t
        blend = max(0.0, 0.3 - t) / 0.3 * 0.5  # the top rings lean on the parent
        for s in range(SEGMENTS + 1):
            a = 2 * math.pi * s / SEGMENTS
            ca, sa = math.cos(a), math.sin(a)
            pos.extend((cx + rx * ca, y, cz + rz * sa))
            nrm.extend((ca, 0.0, sa))
            uv.extend((s / SEGMENTS, t))
            joints.extend((joint, parent, 0, 0))
            weights.extend((1.0 - blend, blend, 0.0, 0.0))
    row = SEGMENTS + 1
    for r in range(rings):
        for s in range(SEGMENTS):
            a = base + r * row + s
            b, c, d = a + 1, a + row, a + row + 1
            idx.extend((a, c, b, b, c, d))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    triangles, frames, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    out_dir = os.path.dirname(os.path.abspath(path))
    base = os.path.splitext(os.path.basename(path))[0]
    os.makedirs(out_dir, exist_ok=True)

    bones = [b[0] for b in walker.BOXES]
    per_bone = max(1, math.ceil(triangles / (2 * SEGMENTS * len(bones))))
    prims = {m: (array.array("f"), array.array("f"), array.array("f"), array.array("B"),
                 array.array("f"), array.array("I")) for m in (walker.CLOTH, walker.SKIN)}
    for bone in bones:
        tube(bone, per_bone, prims)

    data = bytearray()
    views, accessors = [], []

    def accessor(arr, component, kind, count, minmax=None):
        while len(data) % 4:
            data.append(0)
        views.append({"buffer": 0, "byteOffset": len(data), "byteLength": len(arr) * arr.itemsize})
        data.extend(arr.tobytes())
        acc = {"bufferView": len(views) - 1, "componentType": component, "count": count, "type": kind}
        if minmax:
            acc["min"], acc["max"] = minmax
        accessors.append(acc)
        return len(accessors) - 1

    primitives = []
    for material in (walker.CLOTH, walker.SKIN):
        pos, nrm, uv, joints, weights, idx = prims[material]
        n = len(pos) // 3
        box = ([min(pos[i::3]) for i in range(3)], [max(pos[i::3]) for i in range(3)])
        primitives.append({"attributes": {
            "POSITION": accessor(pos, FLOAT, "VEC3", n, box),
            "NORMAL": accessor(nrm, FLOAT, "VEC3", n),
            "TEXCOORD_0": accessor(uv, FLOAT, "VEC2", n),
            "JOINTS_0": accessor(joints, UBYTE, "VEC4", n),
            "WEIGHTS_0": accessor(weights, FLOAT, "VEC4", n)},
            "indices": accessor(idx, UINT, "SCALAR", len(idx)), "material": material})

    index = {name: i for i, (name, _, _) in enumerate(walker.SKELETON)}
    nodes = []
    for name, parent, head in walker.SKELETON:
        ph = walker.head_of(parent) if parent else (0.0, 0.0, 0.0)
        node = {"name": name, "translation": [h - p for h, p in zip(head, ph)]}
        children = [index[n] for n, p, _ in walker.SKELETON if p == name]
        if children:
            node["children"] = children
        nodes.append(node)
    nodes.append({"name": "Body", "mesh": 0, "skin": 0})

    ibm = array.array("f")
    for name in walker.BONES:
        x, y, z = walker.head_of(name)
        ibm.extend((1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1))
    ibm_accessor = accessor(ibm, FLOAT, "MAT4", len(walker.BONES))

    times = array.array("f", (f / FPS for f in range(frames + 1)))
    time_accessor = accessor(times, FLOAT, "SCALAR", len(times), ([0.0], [times[-1]]))
    samplers, channels = [], []
    for k, name in enumerate(walker.BONES):
        rot = array.array("f")
        for f in range(frames + 1):
            a = math.radians(20 * math.sin(2 * math.pi * f / FPS + k)) / 2
            rot.extend((math.sin(a), 0.0, 0.0, math.cos(a)))
        samplers.append({"input": time_accessor, "output": accessor(rot, FLOAT, "VEC4", frames + 1),
                         "interpolation": "LINEAR"})
        channels.append({"sampler": len(samplers) - 1, "target": {"node": index[name], "path": "rotation"}})

    gltf = {
        "asset": {"version": "2.0", "generator": "bench/make_scene.py"},
        "scene": 0,
        "scenes": [{"name": "Bench", "nodes": [index["d_base"], len(nodes) - 1]}],
        "nodes": nodes,
        "meshes": [{"name": "Body", "primitives": primitives}],
        "skins": [{"name": "Skeleton", "joints": [index[n] for n in walker.BONES],
                   "inverseBindMatrices": ibm_accessor}],
        "materials": [
            {"name": "Cloth", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}},
            {"name": "Skin", "pbrMetallicRoughness": {"baseColorFactor": [0.85, 0.65, 0.5, 1.0]}},
        ],
        "textures": [{"source": 0}],
        "images": [{"uri": "cloth.png"}],
        "animations": [{"name": "Sway", "samplers": samplers, "channels": channels}],
        "buffers": [{"uri": base + ".bin", "byteLength": len(data)}],
        "bufferViews": views,
        "accessors": accessors,
    }
    with open(os.path.join(out_dir, base + ".bin"), "wb") as f:
        f.write(bytes(data))
    with open(path, "w", newline="\n") as f:
        json.dump(gltf, f)
        f.write("\n")


if __name__ == "__main__":
    main()
