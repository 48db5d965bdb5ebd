#!/usr/bin/env python3
"""Writes a game character skeleton (.bnc) from a skeleton table, the way the
game's own files look: header comments, "Bones: 30   Dummey: 6", one block
per bone (with its children count) and per dummy ("Dummey" blocks, parents
given by the short codes bN / dN / NULL), CR LF line ends.

    python3 tests/host/make_bnc.py [TABLE.tsv] OUTPUT.bnc
    python3 tests/host/make_bnc.py --action FRAMES [TABLE.tsv] OUTPUT.amb

With --action it writes instead an action file in the game's frame layout
(magic "BANIM", 30 bones, 6 dummies, FRAMES records of 698 bytes) whose
every frame holds the table's rest pose: the root's pivot, the 30 bone
rotations, and each dummy's parent code, pivot and rotation.

TABLE defaults to tests/host/data/meteor-skeleton-reference.tsv: tab-separated
kind, name, parent, pivot x y z, rotation w x y z; lines starting with # are
comments. The numbers are written with six decimals.
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_TABLE = os.path.join(HERE, "data", "meteor-skeleton-reference.tsv")


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        header = None
        for line in f:
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if header is None:
                header = fields
                continue
            row = dict(zip(header, fields))
            if len(fields) != len(header) or row["kind"] not in ("bone", "dummy"):
                sys.exit("%s: bad line: %s" % (path, line))
            rows.append(row)
    return rows


def number(text):
    value = float(text)
    # "-0.000" in the table is a zero; the game's files print it unsigned.
    return "%f" % (value if value != 0.0 else 0.0)


def render(rows):
    bones = [r for r in rows if r["kind"] == "bone"]
    dummies = [r for r in rows if r["kind"] == "dummy"]
    out = ["# Meteor character skeleton", "# written by make_bnc.py from a skeleton table",
           "Bones: %d   Dummey: %d" % (len(bones), len(dummies))]
    for r in rows:
        dummy = r["kind"] == "dummy"
        out.append(("Dummey %s" if dummy else "bone %s") % r["name"])
        out.append("{")
        out.append("    parent %s" % r["parent"])
        out.append("    pivot %s" % " ".join(number(r[k]) for k in ("pivot_x", "pivot_y", "pivot_z")))
        out.append("    quaternion %s" % " ".join(number(r[k]) for k in ("rot_w", "rot_x", "rot_y", "rot_z")))
        if not dummy:
            children = sum(1 for c in bones if c["parent"] == r["name"])
            out.append("    children %d" % children)
        out.append("}")
    return "".join(line + "\r\n" for line in out)


def render_action(rows, frames):
    bones = [r for r in rows if r["kind"] == "bone"]
    dummies = [r for r in rows if r["kind"] == "dummy"]
    out = bytearray(b"BANIM" + struct.pack("<4i", len(bones), len(dummies), frames, 30))
    for f in range(frames):
        out += struct.pack("<2i", -1, f)
        for i, r in enumerate(bones):
            if i == 0:
                out += struct.pack("<3f", *(float(r[k]) for k in ("pivot_x", "pivot_y", "pivot_z")))
            out += struct.pack("<4f", *(float(r[k]) for k in ("rot_w", "rot_x", "rot_y", "rot_z")))
        for r in dummies:
            out += r["parent"].encode("ascii").ljust(5, b"\0")[:5]
            out += struct.pack("<7f", *(float(r[k]) for k in ("pivot_x", "pivot_y", "pivot_z",
                                                               "rot_w", "rot_x", "rot_y", "rot_z")))
    return bytes(out)


def main(argv):
    if len(argv) >= 3 and argv[1] == "--action":
        frames = int(argv[2])
        rest = argv[3:]
        if len(rest) not in (1, 2) or frames < 0:
            sys.exit(__doc__)
        table, output = (DEFAULT_TABLE, rest[0]) if len(rest) == 1 else rest
        with open(output, "wb") as f:
            f.write(render_action(read_table(table), frames))
        return
    if len(argv) == 2:
        table, output = DEFAULT_TABLE, argv[1]
    elif len(argv) == 3:
        table, output = argv[1], argv[2]
    else:
        sys.exit(__doc__)
    with open(output, "wb") as f:
        f.write(render(read_table(table)).encode("ascii"))


if __name__ == "__main__":
    main(sys.argv)
