#!/usr/bin/env python3
"""Writes small rigged characters in the bone naming of common rigs, for the
rig mapping tests: the shipped example walker, renamed and restructured.

    python3 tests/host/make_rigs.py STYLE OUTPUT_DIR [A|T]

STYLE is one of:
  mixamo     hips-rooted "mixamorig:" rig with Spine2, an end bone, no dummies
  biped      "Bip001 ..." rig with Spine2/Spine3, twist bones, an extra finger joint
  unreal     "root"/"pelvis" rig with spine_03, ball_l, twist bones
  humanoid   Unity/VRM humanoid names with UpperChest
  quadruped  a four-legged animal (no humanoid)
  chain      a generic chain Bone, Bone.001, ... (no names to go by)

Writes STYLE.gltf and STYLE.bin. With A or T (not for quadruped and chain)
the character stands in an A-pose (arms 40 degrees below the level) or a
T-pose, and every bone has a rest rotation of its own, so that no bone
frame is the game's or the walker's; the files are then STYLE-A.gltf and
STYLE-A.bin (or -T). The mesh and the motion are the same, posed. The bones that the game skeleton has no
slot for carry boxes of their own but never move against their parents, so
that a correct reduction keeps every skinned vertex where it was. The walk
cycle of the example drives the bones that have slots.
"""

import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples"))
import make_example as ex  # noqa: E402


def sided(names):
    """Expands "{s}" (L/R), "{side}" (Left/Right) and "{l}" (l/r) for both sides."""
    out = {}
    for walker, name in names.items():
        for s, side, l in (("L", "Left", "l"), ("R", "Right", "r")):
            out[walker.format(s=s)] = None if name is None else name.format(s=s, side=side, l=l)
    return out


# Per style: walker bone -> own name (None: the bone is left out, its boxes
# and children go to its parent), extra bones (name, parent, head, box
# half-size or None) and new parents (own names).
STYLES = {
    "mixamo": dict(
        names=dict(sided({
            "bad_{s}_Thigh": "mixamorig:{side}UpLeg", "bad_{s}_Calf": "mixamorig:{side}Leg",
            "bad_{s}_Foot": "mixamorig:{side}Foot", "bbd_{s}_Toe0": "mixamorig:{side}ToeBase",
            "bau_{s}_Clavicle": "mixamorig:{side}Shoulder", "bau_{s}_UpperArm": "mixamorig:{side}Arm",
            "bau_{s}_Forearm": "mixamorig:{side}ForeArm", "bau_{s}_Hand": "mixamorig:{side}Hand",
            "bbu_{s}_Finger0": "mixamorig:{side}HandThumb1", "bbu_{s}_Finger01": "mixamorig:{side}HandThumb2",
            "bbu_{s}_Finger1": "mixamorig:{side}HandIndex1", "bbu_{s}_Finger11": "mixamorig:{side}HandIndex2",
            "d_wpn{s}P": None, "d_wpn{s}": None}),
            **{"d_base": None, "b": "mixamorig:Hips", "bad_Pelvis": None, "bau_Spine": "mixamorig:Spine",
               "bau_Spine1": "mixamorig:Spine1", "bau_Neck": "mixamorig:Neck", "bau_Head": "mixamorig:Head",
               "d_top": "mixamorig:HeadTop_End"}),
        extra=[("mixamorig:Spine2", "mixamorig:Spine1", (0.0, 1.38, 0.0), (0.12, 0.02, 0.1)),
               ("mixamorig:LeftHandMiddle1", "mixamorig:LeftHand", (0.23, 0.82, 0.0), (0.01, 0.03, 0.01)),
               ("mixamorig:RightHandMiddle1", "mixamorig:RightHand", (-0.23, 0.82, 0.0), (0.01, 0.03, 0.01))],
        parents={"mixamorig:Neck": "mixamorig:Spine2", "mixamorig:LeftShoulder": "mixamorig:Spine2",
                 "mixamorig:RightShoulder": "mixamorig:Spine2"}),
    "biped": dict(
        names=dict(sided({
            "bad_{s}_Thigh": "Bip001 {s} Thigh", "bad_{s}_Calf": "Bip001 {s} Calf",
            "bad_{s}_Foot": "Bip001 {s} Foot", "bbd_{s}_Toe0": "Bip001 {s} Toe0",
            "bau_{s}_Clavicle": "Bip001 {s} Clavicle", "bau_{s}_UpperArm": "Bip001 {s} UpperArm",
            "bau_{s}_Forearm": "Bip001 {s} Forearm", "bau_{s}_Hand": "Bip001 {s} Hand",
            "bbu_{s}_Finger0": "Bip001 {s} Finger0", "bbu_{s}_Finger01": "Bip001 {s} Finger01",
            "bbu_{s}_Finger1": "Bip001 {s} Finger1", "bbu_{s}_Finger11": "Bip001 {s} Finger11",
            "d_wpn{s}P": None, "d_wpn{s}": None}),
            **{"d_base": None, "b": "Bip001", "bad_Pelvis": "Bip001 Pelvis", "bau_Spine": "Bip001 Spine",
               "bau_Spine1": "Bip001 Spine1", "bau_Neck": "Bip001 Neck", "bau_Head": "Bip001 Head",
               "d_top": "Bip001 HeadNub"}),
        extra=[("Bip001 Spine2", "Bip001 Spine1", (0.0, 1.32, 0.0), (0.12, 0.01, 0.1)),
               ("Bip001 Spine3", "Bip001 Spine2", (0.0, 1.39, 0.0), (0.12, 0.01, 0.1)),
               ("Bip001 L UpperArmTwist", "Bip001 L UpperArm", (0.21, 1.30, 0.0), (0.05, 0.02, 0.05)),
               ("Bip001 R UpperArmTwist", "Bip001 R UpperArm", (-0.21, 1.30, 0.0), (0.05, 0.02, 0.05)),
               ("Bip001 L ForeTwist", "Bip001 L Forearm", (0.21, 1.00, 0.0), (0.045, 0.02, 0.045)),
               ("Bip001 R ForeTwist", "Bip001 R Forearm", (-0.21, 1.00, 0.0), (0.045, 0.02, 0.045)),
               ("Bip001 L Finger02", "Bip001 L Finger01", (0.21, 0.80, 0.055), (0.01, 0.01, 0.01)),
               ("Bip001 R Finger02", "Bip001 R Finger01", (-0.21, 0.80, 0.055), (0.01, 0.01, 0.01))],
        parents={"Bip001 Neck": "Bip001 Spine3"}),
    "unreal": dict(
        names=dict(sided({
            "bad_{s}_Thigh": "thigh_{l}", "bad_{s}_Calf": "calf_{l}", "bad_{s}_Foot": "foot_{l}",
            "bbd_{s}_Toe0": "ball_{l}", "bau_{s}_Clavicle": "clavicle_{l}", "bau_{s}_UpperArm": "upperarm_{l}",
            "bau_{s}_Forearm": "lowerarm_{l}", "bau_{s}_Hand": "hand_{l}",
            "bbu_{s}_Finger0": "thumb_01_{l}", "bbu_{s}_Finger01": "thumb_02_{l}",
            "bbu_{s}_Finger1": "index_01_{l}", "bbu_{s}_Finger11": "index_02_{l}",
            "d_wpn{s}P": None, "d_wpn{s}": None}),
            **{"d_base": "root", "b": "pelvis", "bad_Pelvis": None, "bau_Spine": "spine_01",
               "bau_Spine1": "spine_02", "bau_Neck": "neck_01", "bau_Head": "head", "d_top": None}),
        extra=[("spine_03", "spine_02", (0.0, 1.37, 0.0), (0.12, 0.02, 0.1)),
               ("upperarm_twist_01_l", "upperarm_l", (0.21, 1.28, 0.0), (0.05, 0.02, 0.05)),
               ("upperarm_twist_01_r", "upperarm_r", (-0.21, 1.28, 0.0), (0.05, 0.02, 0.05)),
               ("calf_twist_01_l", "calf_l", (0.10, 0.30, 0.0), (0.06, 0.02, 0.06)),
               ("calf_twist_01_r", "calf_r", (-0.10, 0.30, 0.0), (0.06, 0.02, 0.06))],
        parents={"neck_01": "spine_03", "clavicle_l": "spine_03", "clavicle_r": "spine_03"}),
    "humanoid": dict(
        names=dict(sided({
            "bad_{s}_Thigh": "{side}UpperLeg", "bad_{s}_Calf": "{side}LowerLeg", "bad_{s}_Foot": "{side}Foot",
            "bbd_{s}_Toe0": "{side}Toes", "bau_{s}_Clavicle": "{side}Shoulder",
            "bau_{s}_UpperArm": "{side}UpperArm", "bau_{s}_Forearm": "{side}LowerArm",
            "bau_{s}_Hand": "{side}Hand", "bbu_{s}_Finger0": "{side}ThumbProximal",
            "bbu_{s}_Finger01": "{side}ThumbIntermediate", "bbu_{s}_Finger1": "{side}IndexProximal",
            "bbu_{s}_Finger11": "{side}IndexIntermediate", "d_wpn{s}P": None, "d_wpn{s}": None}),
            **{"d_base": None, "b": "Hips", "bad_Pelvis": None, "bau_Spine": "Spine",
               "bau_Spine1": "Chest", "bau_Neck": "Neck", "bau_Head": "Head", "d_top": None}),
        extra=[("UpperChest", "Chest", (0.0, 1.37, 0.0), (0.12, 0.02, 0.1))],
        parents={"Neck": "UpperChest", "LeftShoulder": "UpperChest", "RightShoulder": "UpperChest"}),
}


def animal():
    """A four-legged animal along +Z: body, neck, head, tail, four legs."""
    bones = [("Root", None, (0.0, 0.6, 0.0)), ("Spine", "Root", (0.0, 0.6, 0.2)),
             ("Neck", "Spine", (0.0, 0.7, 0.45)), ("Head", "Neck", (0.0, 0.85, 0.6)),
             ("Tail", "Root", (0.0, 0.6, -0.3))]
    for s, x in (("L", 0.12), ("R", -0.12)):
        bones += [("front_leg.%s" % s, "Spine", (x, 0.55, 0.35)), ("front_paw.%s" % s, "front_leg.%s" % s, (x, 0.05, 0.35)),
                  ("back_leg.%s" % s, "Root", (x, 0.55, -0.2)), ("back_paw.%s" % s, "back_leg.%s" % s, (x, 0.05, -0.2))]
    return bones


def chain():
    names = ["Bone"] + ["Bone.%03d" % i for i in range(1, 8)]
    return [(n, names[i - 1] if i else None, (0.0, 0.2 * i, 0.0)) for i, n in enumerate(names)]


def restyle(style):
    """(skeleton [(name, parent, head)], boxes, tracks) in the style's names."""
    spec = STYLES[style]
    names = spec["names"]

    def own(walker):
        # A left-out bone hands over to its nearest kept ancestor.
        while walker is not None and names.get(walker, walker) is None:
            walker = ex.parent_of(walker)
        return None if walker is None else names.get(walker, walker)

    skeleton = []
    for name, parent, head in ex.SKELETON:
        if names.get(name, name) is None:
            continue
        new_parent = own(parent) if parent else None
        skeleton.append([names[name], new_parent, head])
    for name, parent, head, _ in spec["extra"]:
        skeleton.append([name, parent, head])
    for entry in skeleton:
        entry[1] = spec["parents"].get(entry[0], entry[1])
    skeleton = [tuple(e) for e in skeleton]

    boxes = []
    for bone, material, lo, hi, blend in ex.BOXES:
        target = own(bone)
        parent = own(ex.parent_of(bone))
        boxes.append((target, material, lo, hi, parent if blend else None, blend))
    for name, _, head, half in spec["extra"]:
        if half:
            lo = tuple(h - d for h, d in zip(head, half))
            hi = tuple(h + d for h, d in zip(head, half))
            boxes.append((name, ex.CLOTH, lo, hi, None, None))

    times, walker_tracks = ex.walk_tracks()
    tracks = [(own(node), path, values) for node, path, values in walker_tracks]
    return skeleton, boxes, (times, tracks)


def qmul(a, b):
    """Quaternions (x, y, z, w): the rotation b, then a."""
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def qinv(q):
    return (-q[0], -q[1], -q[2], q[3])


def qrot(q, v):
    x, y, z, _ = qmul(qmul(q, (v[0], v[1], v[2], 0.0)), qinv(q))
    return (x, y, z)


def axis_angle(axis, deg):
    n = math.sqrt(sum(c * c for c in axis))
    a = math.radians(deg) / 2
    return tuple(c / n * math.sin(a) for c in axis) + (math.cos(a),)


IDENTITY = (0.0, 0.0, 0.0, 1.0)


def odd_frame(i):
    """A rest rotation that is nobody's convention, one per bone."""
    return axis_angle((1.0, (i % 3) - 1.0, 2.0 + i % 5), 37.0 * i + 11.0)


def posed(skeleton, boxes, tracks, pose):
    """The walker-shaped rig with its arms raised into an A- or T-pose at
    the shoulders and a rest rotation of its own on every bone.

    Returns per bone (local translation, local rotation), the posing of
    each bone's part of the mesh (world rotation, from, to: a point p goes
    to `to` + rot(p - `from`)), per bone the world rest (position,
    rotation), and the tracks in the new bone frames."""
    parents = {n: p for n, p, _ in skeleton}
    heads = {n: h for n, _, h in skeleton}
    raise_by = 90.0 if pose == "T" else 50.0
    arm = {}  # raised bone -> (shoulder, rotation)
    for name, parent, head in skeleton:
        side = 1.0 if "Left" in name or " L " in name or name.endswith("_l") else -1.0
        if any(k in name for k in ("UpperArm", "upperarm_", "LeftArm", "RightArm")) and "Twist" not in name \
                and "twist" not in name:
            arm[name] = (head, axis_angle((0.0, 0.0, 1.0), side * raise_by))
    shape = {}  # bone -> (world rotation of the posing, shoulder)
    for name, parent, head in skeleton:
        n = name
        while n is not None and n not in arm:
            n = parents[n]
        shape[name] = (arm[n][1], arm[n][0]) if n is not None else (IDENTITY, (0.0, 0.0, 0.0))
    world = {}
    for i, (name, parent, head) in enumerate(skeleton):
        rot, shoulder = shape[name]
        pos = tuple(s + d for s, d in zip(shoulder, qrot(rot, tuple(h - s for h, s in zip(head, shoulder)))))
        world[name] = (pos, qmul(rot, odd_frame(i)))
    frame = {name: odd_frame(i) for i, (name, _, _) in enumerate(skeleton)}
    local = {}
    for name, parent, head in skeleton:
        pos, rot = world[name]
        if parent is None:
            local[name] = (pos, rot)
            continue
        ppos, prot = world[parent]
        local[name] = (qrot(qinv(prot), tuple(a - b for a, b in zip(pos, ppos))), qmul(qinv(prot), rot))
    times, walker_tracks = tracks
    new_tracks = []
    for node, path, values in walker_tracks:
        parent = parents[node]
        fp = frame[parent] if parent else IDENTITY
        if path == "translation":
            # Only the root walks; its parent (if any) stands still.
            values = [qrot(qinv(fp), v) for v in values]
        else:
            rest = arm[node][1] if node in arm else IDENTITY
            values = [qmul(qmul(qinv(fp), qmul(rest, v)), frame[node]) for v in values]
        new_tracks.append((node, path, values))
    return local, shape, world, (times, new_tracks)


def plain(bones):
    """A rig of its own: one box per bone, one bending key track."""
    boxes = []
    for name, _, head in bones:
        lo = tuple(h - 0.04 for h in head)
        hi = tuple(h + 0.04 for h in head)
        boxes.append((name, ex.CLOTH, lo, hi, None, None))
    times = [0.0, 0.5, 1.0]
    tracks = [(bones[1][0], "rotation", [ex.rot_x(0), ex.rot_x(20), ex.rot_x(0)])]
    return bones, boxes, (times, tracks)


def write(style, out_dir, pose=None):
    if style in STYLES:
        skeleton, boxes, (times, tracks) = restyle(style)
    else:
        skeleton, boxes, (times, tracks) = plain(animal() if style == "quadruped" else chain())
    heads = {n: h for n, _, h in skeleton}
    file_base = style
    local = shape = world = None
    if pose:
        local, shape, world, (times, tracks) = posed(skeleton, boxes, (times, tracks), pose)
        file_base = "%s-%s" % (style, pose)
    parents = {n: p for n, p, _ in skeleton}
    index = {n: i for i, (n, _, _) in enumerate(skeleton)}
    joints = []
    for bone, *_ in boxes:
        if bone not in joints:
            joints.append(bone)
    for bone, _, _, _, parent, _ in boxes:
        if parent and parent not in joints:
            joints.append(parent)

    buf = ex.BufferWriter()
    nodes = []
    for name, parent, head in skeleton:
        ph = heads[parent] if parent else (0.0, 0.0, 0.0)
        node = {"name": name}
        if pose:
            node["translation"] = list(ex.rounded(local[name][0]))
            node["rotation"] = list(ex.rounded(local[name][1]))
        else:
            offset = ex.rounded(tuple(h - p for h, p in zip(head, ph)))
            if any(offset):
                node["translation"] = list(offset)
        children = [index[n] for n, p, _ in skeleton if p == name]
        if children:
            node["children"] = children
        nodes.append(node)
    body = len(nodes)
    nodes.append({"name": "Body", "mesh": 0, "skin": 0})

    verts, tris = [], []
    for bone, _, lo, hi, parent, blend in boxes:
        bv, bt = ex.box_vertices(lo, hi)
        base = len(verts)
        for p, n, uv, upper in bv:
            blended = (blend == "top" and upper) or (blend == "bottom" and not upper)
            if blended:
                j, w = (joints.index(bone), joints.index(parent), 0, 0), (0.6, 0.4, 0.0, 0.0)
            else:
                j, w = (joints.index(bone), 0, 0, 0), (1.0, 0.0, 0.0, 0.0)
            if pose:
                rot, shoulder = shape[bone]
                p = tuple(a + b for a, b in zip(shoulder, qrot(rot, tuple(c - d for c, d in zip(p, shoulder)))))
                n = qrot(rot, n)
            verts.append((p, n, uv, j, w))
        tris += [(a + base, b + base, c + base) for a, b, c in bt]
    attrs = {
        "POSITION": buf.accessor("3f", ex.FLOAT, "VEC3", [ex.rounded(v[0]) for v in verts], minmax=True),
        "NORMAL": buf.accessor("3f", ex.FLOAT, "VEC3", [tuple(float(c) for c in v[1]) for v in verts]),
        "TEXCOORD_0": buf.accessor("2f", ex.FLOAT, "VEC2", [v[2] for v in verts]),
        "JOINTS_0": buf.accessor("4B", ex.UBYTE, "VEC4", [v[3] for v in verts]),
        "WEIGHTS_0": buf.accessor("4f", ex.FLOAT, "VEC4", [v[4] for v in verts]),
    }
    indices = buf.accessor("H", ex.USHORT, "SCALAR", [i for t in tris for i in t])
    ibms = []
    for name in joints:
        if pose:
            # The inverse of the bone's world rest: rotation R^-1, then -R^-1 p.
            pos, rot = world[name]
            cols = [qrot(qinv(rot), e) for e in ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))]
            t = tuple(-c for c in qrot(qinv(rot), pos))
            ibms.append(ex.rounded(cols[0] + (0.0,) + cols[1] + (0.0,) + cols[2] + (0.0,) + t + (1.0,)))
            continue
        x, y, z = heads[name]
        ibms.append(ex.rounded((1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, -x, -y, -z, 1.0)))
    ibm = buf.accessor("16f", ex.FLOAT, "MAT4", ibms)

    time_acc = buf.accessor("f", ex.FLOAT, "SCALAR", [ex.rounded(t) for t in times], minmax=True)
    samplers, channels = [], []
    for node, path, values in tracks:
        fmt, kind = ("4f", "VEC4") if path == "rotation" else ("3f", "VEC3")
        out = buf.accessor(fmt, ex.FLOAT, kind, [ex.rounded(v) for v in values])
        samplers.append({"input": time_acc, "output": out, "interpolation": "LINEAR"})
        channels.append({"sampler": len(samplers) - 1, "target": {"node": index[node], "path": path}})

    roots = [index[n] for n, p, _ in skeleton if p is None]
    gltf = {
        "asset": {"version": "2.0", "generator": "tests/host/make_rigs.py"},
        "scene": 0,
        "scenes": [{"name": style, "nodes": roots + [body]}],
        "nodes": nodes,
        "meshes": [{"name": "Body", "primitives": [{"attributes": attrs, "indices": indices, "material": 0}]}],
        "skins": [{"name": "Skeleton", "joints": [index[n] for n in joints], "inverseBindMatrices": ibm}],
        "materials": [{"name": "Cloth", "pbrMetallicRoughness": {"baseColorFactor": [0.4, 0.5, 0.8, 1.0]}}],
        "animations": [{"name": "Walk", "samplers": samplers, "channels": channels}],
        "buffers": [{"uri": file_base + ".bin", "byteLength": len(buf.data)}],
        "bufferViews": buf.views,
        "accessors": buf.accessors,
    }
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, file_base + ".bin"), "wb") as f:
        f.write(bytes(buf.data))
    with open(os.path.join(out_dir, file_base + ".gltf"), "w", newline="\n") as f:
        json.dump(gltf, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    if not (len(sys.argv) == 3 and sys.argv[1] in list(STYLES) + ["quadruped", "chain"]
            or len(sys.argv) == 4 and sys.argv[1] in STYLES and sys.argv[3] in ("A", "T")):
        sys.exit(__doc__)
    write(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else None)
