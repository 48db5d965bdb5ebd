#!/usr/bin/env python3
"""End-to-end timing of unattended exports against `assimp export`.

    python3 bench/e2e.py [--build DIR] [--rounds N] [--sizes 10000,100000,1000000]
                         [--frames 300,3000] [--formats ant,skin,gmc,gmb] [--work DIR]

For every size and frame count it writes a synthetic skinned, animated
character (bench/make_scene.py), then runs, alternating, for each round:
our export of each format (halvex-max --press export in a private root,
without DISPLAY, so each run starts its own virtual X server),
`assimp export SCENE out.obj`, and the floor (the scene read by Assimp with
the host's flags plus a plain write of our output bytes: e2e_floor).
It prints the medians of wall time and peak memory and the ratios
ours / assimp export and ours / floor as a Markdown table.
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXTENSIONS = {"ant": "ant", "skin": "skc", "gmc": "gmc", "gmb": "gmb"}


def run(argv, env=None):
    """Wall seconds and peak resident memory (MiB) of one run; fails loudly."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (proc.returncode, " ".join(argv), err[-2000:]))
    return wall, usage.ru_maxrss / 1024.0


def private_root(build, path):
    plugins = os.path.join(path, "plugins")
    os.makedirs(plugins, exist_ok=True)
    for name in ("HalvexExporter-64.dle", "Ostrel-64.dll", "VelmarFont.ttc"):
        link = os.path.join(plugins, name)
        if not os.path.lexists(link):
            os.symlink(os.path.join(build, "maxroot", "plugins", name), link)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sizes", default="10000,100000,1000000")
    parser.add_argument("--frames", default="300,3000")
    parser.add_argument("--formats", default="ant,skin,gmc,gmb")
    parser.add_argument("--work", default=None, help="folder for scenes and outputs (default: a new temporary one)")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    host = os.path.join(build, "bin", "halvex-max")
    floor = os.path.join(build, "bin", "e2e_floor")
    assimp = shutil.which("assimp")
    for tool in (host, floor, assimp):
        if not tool or not os.access(tool, os.X_OK):
            sys.exit("missing %s (build the halvex-max and e2e_floor targets; install assimp-utils)" % tool)
    work = args.work or tempfile.mkdtemp(prefix="halvex_e2e_")
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    formats = args.formats.split(",")

    print("| triangles | frames | format | ours s | assimp export s | floor s | ours / assimp export "
          "| ours / floor | ours MiB | assimp export MiB | ours / assimp export RSS |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for size in [int(s) for s in args.sizes.split(",")]:
        for frames in [int(f) for f in args.frames.split(",")]:
            scene = os.path.join(work, "scene_%d_%d.gltf" % (size, frames))
            if not os.path.exists(scene):
                subprocess.check_call([sys.executable, os.path.join(HERE, "make_scene.py"),
                                       str(size), str(frames), scene])
            out = os.path.join(work, "out_%d_%d" % (size, frames))
            os.makedirs(out, exist_ok=True)
            root = private_root(build, os.path.join(work, "root"))
            times = {f: [] for f in formats}
            floors = {f: [] for f in formats}
            theirs = []
            for _ in range(args.rounds):
                for fmt in formats:
                    target = os.path.join(out, "ours." + EXTENSIONS[fmt])
                    times[fmt].append(run([host, "--root", root, "--press", "export", "--format", fmt,
                                           "--coord", "meteor", scene, target], env))
                    written = [os.path.join(out, n) for n in sorted(os.listdir(out))
                               if n.startswith("ours.") and not n.endswith((".floor", ".log"))]
                    floors[fmt].append(run([floor, scene] + written, env))
                    for name in os.listdir(out):
                        if name.startswith("ours."):
                            os.remove(os.path.join(out, name))
                theirs.append(run([assimp, "export", scene, os.path.join(out, "assimp.obj")], env))
            t_wall = statistics.median(w for w, _ in theirs)
            t_rss = statistics.median(m for _, m in theirs)
            for fmt in formats:
                o_wall = statistics.median(w for w, _ in times[fmt])
                o_rss = statistics.median(m for _, m in times[fmt])
                f_wall = statistics.median(w for w, _ in floors[fmt])
                print("| %d | %d | %s | %.3f | %.3f | %.3f | %.2f | %.2f | %.0f | %.0f | %.2f |" % (
                    size, frames, fmt, o_wall, t_wall, f_wall, o_wall / t_wall, o_wall / f_wall,
                    o_rss, t_rss, o_rss / t_rss), flush=True)
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
