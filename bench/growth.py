#!/usr/bin/env python3
"""Growth of time with the number of nodes, against `assimp info`.

    python3 bench/growth.py [--build DIR] [--rounds N] [--nodes 10000,100000] [--work DIR]

For each node count it writes a scene of that many nodes with a one-triangle
mesh each, and one of as many empty nodes (bench/make_nodes.py), then runs,
alternating, for each round: `assimp info SCENE`, `halvex-max --list SCENE`
and exports of the scene without prompts: geometry (.gmc) and a skin (.skc,
in OpenGL coordinates, where every empty node is a bone; it ends refused,
the scene having no animation, after the whole extraction). It prints the
median wall times and, from the smallest count to each larger one, every
command's growth (time at the larger count / time at the smallest) and that
growth over assimp's: a figure near 1 grows as assimp does, one near the
ratio of the counts grows by the square of it.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(argv, env, ok=(0,)):
    """Wall seconds of one run; fails loudly on an unexpected status."""
    start = time.perf_counter()
    proc = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    wall = time.perf_counter() - start
    if proc.returncode not in ok:
        sys.exit("failed (%d): %s\n%s" % (proc.returncode, " ".join(argv), proc.stderr.decode(errors="replace")[-2000:]))
    return wall


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--nodes", default="10000,100000")
    parser.add_argument("--work", default=None)
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    host = os.path.join(build, "bin", "halvex-max")
    assimp = shutil.which("assimp")
    for tool in (host, assimp):
        if not tool or not os.access(tool, os.X_OK):
            sys.exit("missing %s (build halvex-max; install assimp-utils)" % tool)
    work = args.work or tempfile.mkdtemp(prefix="halvex_growth_")
    os.makedirs(os.path.join(work, "out"), exist_ok=True)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    counts = [int(n) for n in args.nodes.split(",")]

    rows = {}
    for kind in ("mesh", "empty"):
        for n in counts:
            scene = os.path.join(work, "%s_%d.gltf" % (kind, n))
            if not os.path.exists(scene):
                subprocess.check_call([sys.executable, os.path.join(HERE, "make_nodes.py"), str(n), scene]
                                      + (["--empty"] if kind == "empty" else []))
            output = os.path.join(work, "out", "%s_%d.gmc" % (kind, n))
            skin = os.path.join(work, "out", "%s_%d.skc" % (kind, n))
            commands = {
                # assimp refuses a scene without meshes after reading it (status 3).
                "assimp info": ([assimp, "info", scene], (0, 3)),
                "--list": ([host, "--list", scene], (0,)),
                "export": ([host, "--suppress-prompts", "--format", "gmc", scene, output], (0, 1)),
                "skin": ([host, "--suppress-prompts", "--format", "skin", "--coord", "opengl", scene, skin], (0, 1)),
            }
            times = {name: [] for name in commands}
            for _ in range(args.rounds):
                for name, (argv, ok) in commands.items():
                    times[name].append(run(argv, env, ok))
            rows[(kind, n)] = {name: statistics.median(t) for name, t in times.items()}

    print("| scene | nodes | assimp info s | --list s | export s | skin s |")
    print("|---|---|---|---|---|---|")
    for (kind, n), t in rows.items():
        print("| %s | %d | %.2f | %.2f | %.2f | %.2f |" % (kind, n, t["assimp info"], t["--list"], t["export"], t["skin"]))
    print()
    print("| scene | nodes | assimp growth | --list growth | export growth | skin growth "
          "| --list / assimp | export / assimp | skin / assimp |")
    print("|---|---|---|---|---|---|---|---|---|")
    for kind in ("mesh", "empty"):
        small = rows[(kind, counts[0])]
        for n in counts[1:]:
            large = rows[(kind, n)]
            g = {name: large[name] / small[name] for name in large}
            print("| %s | %d to %d | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f | %.2f |" % (
                kind, counts[0], n, g["assimp info"], g["--list"], g["export"], g["skin"],
                g["--list"] / g["assimp info"], g["export"] / g["assimp info"], g["skin"] / g["assimp info"]))


if __name__ == "__main__":
    main()
