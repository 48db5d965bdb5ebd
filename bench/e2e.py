#!/usr/bin/env python3
"""End-to-end timing of exports on both paths against `assimp export`.

    python3 bench/e2e.py [--build DIR] [--rounds N] [--sizes 10000,100000,1000000]
                         [--frames 300,3000] [--formats ant,skin,gmc,gmb]
                         [--paths suppressed,window] [--batch N] [--jobs J] [--work DIR]

For every size and frame count it writes a synthetic skinned, animated
character (bench/make_scene.py), then runs, alternating, for each round:
our export of each format on each path, `assimp export SCENE out.obj`, and
the floor (the scene read by Assimp with the host's flags plus a plain
write of our output bytes: e2e_floor). The paths, both without DISPLAY:
"suppressed" exports without prompts (halvex-max --suppress-prompts: no
window, no display); "window" presses the options window (halvex-max
--press export, which starts its own virtual X server). It prints the
medians of wall time and peak memory and the ratios ours / assimp export
and ours / floor as a Markdown table.

With --batch N (default 200; 0 skips it) it then times a batch of N small
scenes (1000 triangles, 30 frames, each its own copy) exported by
`halvex-max --batch FILE -j J` (default 2) against `assimp export` run N
times in sequence by one shell, alternating, and prints both throughputs.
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


def make_scene(work, size, frames):
    scene = os.path.join(work, "scene_%d_%d.gltf" % (size, frames))
    if not os.path.exists(scene):
        subprocess.check_call([sys.executable, os.path.join(HERE, "make_scene.py"),
                               str(size), str(frames), scene])
    return scene


def path_args(path):
    return ["--suppress-prompts"] if path == "suppressed" else ["--press", "export"]


def batch_section(args, host, assimp, root, work, env):
    """N small scenes: one halvex-max batch with -j J against N assimp exports in sequence."""
    n = args.batch
    small = make_scene(work, 1000, 30)
    folder = os.path.join(work, "batch")
    os.makedirs(folder, exist_ok=True)
    lines, script = [], ["set -e"]
    for i in range(n):
        # Each line its own scene file (with its own buffer and image beside it).
        scene = os.path.join(folder, "s%03d.gltf" % i)
        if not os.path.exists(scene):
            with open(small) as f:
                text = f.read().replace("scene_1000_30.bin", "s%03d.bin" % i)
            with open(scene, "w") as f:
                f.write(text)
            shutil.copyfile(small[:-5] + ".bin", os.path.join(folder, "s%03d.bin" % i))
            png = os.path.join(os.path.dirname(small), "cloth.png")
            if os.path.exists(png) and not os.path.exists(os.path.join(folder, "cloth.png")):
                shutil.copyfile(png, os.path.join(folder, "cloth.png"))
        lines.append("%s\t%s\n" % (scene, os.path.join(folder, "out", "o%03d.skc" % i)))
        script.append("assimp export '%s' '%s' >/dev/null" % (scene, os.path.join(folder, "a%03d.obj" % i)))
    os.makedirs(os.path.join(folder, "out"), exist_ok=True)
    batch = os.path.join(folder, "batch.txt")
    with open(batch, "w") as f:
        f.writelines(lines)
    sequence = os.path.join(folder, "assimp.sh")
    with open(sequence, "w") as f:
        f.write("\n".join(script) + "\n")
    ours, theirs = [], []
    for _ in range(args.rounds):
        ours.append(run([host, "--root", root, "--batch", batch, "-j", str(args.jobs),
                         "--coord", "meteor"], env)[0])
        theirs.append(run(["sh", sequence], env)[0])
    o, t = statistics.median(ours), statistics.median(theirs)
    print()
    print("| batch | scenes | ours s | ours exports/s | assimp export in sequence s | assimp exports/s "
          "| throughput ours / assimp export |")
    print("|---|---|---|---|---|---|---|")
    print("| -j %d | %d | %.2f | %.1f | %.2f | %.1f | %.2f |" % (
        args.jobs, n, o, n / o, t, n / t, t / o), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sizes", default="10000,100000,1000000")
    parser.add_argument("--frames", default="300,3000")
    parser.add_argument("--formats", default="ant,skin,gmc,gmb")
    parser.add_argument("--paths", default="suppressed,window")
    parser.add_argument("--batch", type=int, default=200)
    parser.add_argument("--jobs", type=int, default=2)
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
    formats = [f for f in args.formats.split(",") if f]
    paths = [p for p in args.paths.split(",") if p]
    root = private_root(build, os.path.join(work, "root"))

    if formats and paths and args.sizes:
        print("| triangles | frames | path | format | ours s | assimp export s | floor s | ours / assimp export "
              "| ours / floor | ours MiB | assimp export MiB | ours / assimp export RSS |")
        print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for size in [int(s) for s in args.sizes.split(",") if s]:
        for frames in [int(f) for f in args.frames.split(",")]:
            scene = make_scene(work, size, frames)
            out = os.path.join(work, "out_%d_%d" % (size, frames))
            os.makedirs(out, exist_ok=True)
            times = {(p, f): [] for p in paths for f in formats}
            floors = {f: [] for f in formats}
            theirs = []
            for _ in range(args.rounds):
                for fmt in formats:
                    for path in paths:
                        target = os.path.join(out, "ours." + EXTENSIONS[fmt])
                        times[(path, fmt)].append(run([host, "--root", root] + path_args(path) + [
                            "--format", fmt, "--coord", "meteor", scene, target], env))
                        written = [os.path.join(out, n) for n in sorted(os.listdir(out))
                                   if n.startswith("ours.") and not n.endswith((".floor", ".log"))]
                        if path == paths[-1]:
                            floors[fmt].append(run([floor, scene] + written, env))
                        for name in os.listdir(out):
                            if name.startswith("ours."):
                                os.remove(os.path.join(out, name))
                theirs.append(run([assimp, "export", scene, os.path.join(out, "assimp.obj")], env))
            t_wall = statistics.median(w for w, _ in theirs)
            t_rss = statistics.median(m for _, m in theirs)
            for path in paths:
                for fmt in formats:
                    o_wall = statistics.median(w for w, _ in times[(path, fmt)])
                    o_rss = statistics.median(m for _, m in times[(path, fmt)])
                    f_wall = statistics.median(w for w, _ in floors[fmt])
                    print("| %d | %d | %s | %s | %.3f | %.3f | %.3f | %.2f | %.2f | %.0f | %.0f | %.2f |" % (
                        size, frames, path, fmt, o_wall, t_wall, f_wall, o_wall / t_wall, o_wall / f_wall,
                        o_rss, t_rss, o_rss / t_rss), flush=True)
    if args.batch > 0:
        batch_section(args, host, assimp, root, work, env)
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
