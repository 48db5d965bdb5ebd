#!/usr/bin/env python3
"""The direction of the house: each folder of the program may include only
the folders (or the single headers) below it. Fails, naming the file and
the line, on an include that runs the other way. Tests, benchmarks and fuzz
targets may include anything."""
import os
import re
import sys

# The core's own headers that the host side may use: where files are ready
# (the 3ds Max side of a commit) and the Zenthra axes.
CORE_SHARED = {"core/FilesReady.h", "core/ZenthraCoord.h"}

# folder: what it may include (a folder name, or a header path).
ALLOWED = {
    "engine": {"engine"},
    "math": set(),
    "maxsdk": set(),
    "io": {"io", "engine"},
    "model": {"model"},
    "settings": {"settings", "model"},
    "reader": {"reader"},
    "font": {"font", "engine"},
    "meteor": {"meteor", "model", "io", "reader"},
    "scene": {"scene", "meteor", "model", "io"},
    "core": {"core", "scene", "meteor", "settings", "model", "io", "font", "engine", "reader"},
    "ui": {"ui", "core", "settings", "model", "io", "font", "engine"},
    "plugin": {"plugin", "core/IOstrel.h"},
    "import": {"import", "model", "io"},
    "rig": {"rig", "import", "reader", "model", "io"},
    "fit": {"fit", "reader"},
    "display": {"display", "engine", "ui/OptionsWindowLayout.h"},
    "view": {"view", "import", "display", "font", "reader", "engine", "model", "io"} | CORE_SHARED,
    "host": {"host", "import", "rig", "fit", "display", "view", "reader", "settings", "model", "io",
             "ui/OptionsWindowLayout.h"} | CORE_SHARED,
    "inspect": {"inspect", "reader"},
}

# Folders at the bottom that every folder may include (they include nothing
# of ours: their own rule is empty).
EVERYONE = {"math"}

# Known back-includes, each to be removed; no new one may join them.
KNOWN = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def allowed(folder, header):
    rules = ALLOWED[folder]
    if header.split("/", 1)[0] in EVERYONE:
        return True
    return header in rules or header.split("/", 1)[0] in rules


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    os.chdir(root)
    faults = []
    for folder in sorted(ALLOWED):
        for base, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or "/" not in m.group(1):
                            continue  # a header beside the source, or a library's own
                        header = m.group(1)
                        if not os.path.exists(header):
                            continue  # not ours (a library's header by folder)
                        if allowed(folder, header) or (path, header) in KNOWN:
                            continue
                        faults.append(f"{path}:{number}: includes {header}, which {folder}/ may not use")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-includes: {len(faults)} include(s) against the build's direction", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
