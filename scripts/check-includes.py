#!/usr/bin/env python3
"""The direction of the house: each folder of the program may include only
the folders (or the single headers) below it. Fails, naming the file and
the line, on an include that runs the other way. Tests, benchmarks and fuzz
targets may include anything."""
import os
import re
import sys

# The core's plumbing and model headers that the stages under the driver and
# the host side may use: files, text lines, UTF-8, the export's modes,
# limits and identity.
CORE_BOTTOM = {
    "core/CommitFile.h", "core/ExportModes.h", "core/FilesReady.h", "core/Identity.h", "core/Limits.h",
    "core/OutputSink.h", "core/ReadRegularFile.h", "core/TextLine.h", "core/TextUtil.h", "core/Utf8.h",
    "core/ZenthraCoord.h", "core/writeFormatted.h",
}
MODEL = {"scene/ExportModel.h", "scene/InlineArray.h"}

# folder: what it may include (a folder name, or a header path).
ALLOWED = {
    "engine": set(),
    "maxsdk": set(),
    "reader": {"reader"},
    "font": {"font", "engine"},
    "meteor": {"meteor", "reader"} | CORE_BOTTOM | MODEL,
    "scene": {"scene", "meteor"} | CORE_BOTTOM,
    "core": {"core", "scene", "meteor", "font", "engine", "reader"},
    "ui": {"ui", "core", "font", "engine"},
    "plugin": {"plugin", "core/IOstrel.h"},
    "import": {"import"} | CORE_BOTTOM,
    "rig": {"rig", "import", "reader"} | CORE_BOTTOM,
    "fit": {"fit", "reader"},
    "display": {"display", "engine", "ui/OptionsWindowLayout.h"},
    "view": {"view", "import", "display", "font", "reader", "engine"} | CORE_BOTTOM,
    "host": {"host", "import", "rig", "fit", "display", "view", "reader", "ui/OptionsWindowLayout.h",
             "ui/SettingsLayout.h"} | CORE_BOTTOM,
    "inspect": {"inspect", "reader"},
}

# Known back-includes, each to be removed; no new one may join them.
KNOWN = {
    # Extraction is still written as methods of the core object.
    ("scene/exportBone.cpp", "core/COstrel.h"),
    ("scene/exportMaterial.cpp", "core/COstrel.h"),
    ("scene/exportMesh.cpp", "core/COstrel.h"),
    ("scene/exportNode.cpp", "core/COstrel.h"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def allowed(folder, header):
    rules = ALLOWED[folder]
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
