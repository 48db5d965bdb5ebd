#!/usr/bin/env python3
"""Writes a scene of many small nodes for timing growth with the node count.

    python3 bench/make_nodes.py NODES OUTPUT.gltf [--empty]

NODES nodes hang under one root node "root", each with a mesh of its own
holding one triangle (the meshes share their vertex data in the buffer, but
each is a mesh of the file); with --empty the nodes carry nothing. The
buffer is embedded; the output is the same on every run.
"""

import base64
import json
import struct
import sys


def main():
    args = [a for a in sys.argv[1:] if a != "--empty"]
    empty = "--empty" in sys.argv[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    count, output = int(args[0]), args[1]

    positions = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
    indices = struct.pack("<3H", 0, 1, 2) + b"\0\0"
    data = positions + indices
    gltf = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "root", "children": list(range(1, count + 1))}],
        "buffers": [{"byteLength": len(data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode()}],
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": len(positions), "target": 34962},
            {"buffer": 0, "byteOffset": len(positions), "byteLength": 6, "target": 34963},
        ],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
             "min": [0, 0, 0], "max": [1, 1, 0]},
            {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"},
        ],
        "meshes": [],
    }
    for k in range(count):
        node = {"name": "n%d" % k, "translation": [k % 100, k // 100 % 100, k // 10000]}
        if not empty:
            node["mesh"] = k
            gltf["meshes"].append({"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]})
        gltf["nodes"].append(node)
    if not gltf["meshes"]:
        del gltf["meshes"]
        del gltf["buffers"], gltf["bufferViews"], gltf["accessors"]
    with open(output, "w") as f:
        json.dump(gltf, f, separators=(",", ":"))


if __name__ == "__main__":
    main()
