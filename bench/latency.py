#!/usr/bin/python3
"""Latency: veldrix-cli one folder at a time against several folders at once, on a file
system where every call waits, as on a network mount.

The tree lies on tmpfs and is seen through veldrix-passfs --delay-us=N, the FUSE
pass-through in testing/passfs: it sleeps N µs in every call it serves and lets the
kernel cache nothing, so every listing, look-up and rename reaches it and waits. It serves
calls on several threads at once (libfuse's default; -s would make it one), so calls in
different folders overlap, as on a network file system that takes many requests at once,
while the kernel still takes the calls in one folder one after another. What is measured
is how much of that waiting a tool overlaps: "veldrix-cli -j1" (--jobs 1) waits for each
call in turn, "veldrix-cli" (its default number of jobs) and "veldrix-cli -j8" wait in
several folders at once; the floors show the same for the least work the job needs.

Every run gets a fresh copy of the tree and a fresh mount; only the rename is timed. The
first round checks that every tool leaves the same tree and prints the same lines. The
table gives each tool's median wall time and how many times faster than veldrix-cli -j1
it was (median of each round's ratio).

    bench/latency.py [--files N] [--folders N] [--delay-us N] [--rounds R] [--tools a,b,...]

Needs /dev/fuse, veldrix-passfs (built with the tests where libfuse3-dev is installed)
and the right to mount (root, or fusermount3).
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree for the import below
import run  # noqa: E402

TOOLS = ["veldrix-cli -j1", "veldrix-cli", "veldrix-cli -j8", "floor", "floor -j4"]


def mount(passfs, source, mountpoint, delay_us):
    """Starts veldrix-passfs in the foreground (so its threads can be counted) and waits
    for the mount. libfuse starts up to 10 threads; keeping all of them when idle is its
    default, said here only because libfuse 3.14 complains when it is not."""
    proc = subprocess.Popen([passfs, source, mountpoint, f"--delay-us={delay_us}", "-f",
                             "-o", "max_idle_threads=10"])
    deadline = time.monotonic() + 10
    while not os.path.ismount(mountpoint):
        if proc.poll() is not None or time.monotonic() > deadline:
            unmount(proc, mountpoint)
            sys.exit(f"veldrix-passfs could not mount {mountpoint}")
        time.sleep(0.01)
    return proc


def unmount(proc, mountpoint):
    if os.path.ismount(mountpoint):
        command = ["umount"] if os.geteuid() == 0 else ["fusermount3", "-u"]
        if subprocess.run(command + [mountpoint]).returncode != 0:
            subprocess.run(command + ["-z" if command[0] == "fusermount3" else "-l", mountpoint])
    if proc:
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def threads_of(proc):
    with open(f"/proc/{proc.pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("Threads:"))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--files", type=int, default=10_000)
    p.add_argument("--folders", type=int, default=40)
    p.add_argument("--delay-us", type=int, default=100, help="the wait in every call, in µs")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--tools", default=",".join(TOOLS),
                   help="comma-separated, of: " + ", ".join(TOOLS) + " (veldrix-cli -j1 always runs)")
    p.add_argument("--build", default=os.path.join(run.SRC, "build-bench"))
    p.add_argument("--place", default="", help="folder for the tree (default: a tmpfs, as bench/run.py)")
    args = p.parse_args()
    if args.folders < 1 or args.files % args.folders:
        p.error(f"--files {args.files} cannot be spread evenly over --folders {args.folders}")

    passfs = os.path.join(args.build, "testing", "passfs", "veldrix-passfs")
    if not os.access(passfs, os.X_OK):
        sys.exit(f"{passfs} is missing: build the target veldrix-passfs (needs libfuse3-dev)")
    if not os.path.exists("/dev/fuse"):
        sys.exit("no /dev/fuse: cannot mount veldrix-passfs here")
    every = run.tool_commands(args.build, True)
    every["veldrix-cli -j8"] = every["veldrix-cli"][:1] + ["--jobs", "8"] + every["veldrix-cli"][1:]
    names = ["veldrix-cli -j1"] + [t for t in args.tools.split(",") if t != "veldrix-cli -j1"]
    unknown = [t for t in names if t not in TOOLS]
    if unknown:
        p.error("unknown tools: " + ", ".join(unknown))

    place = args.place or run.tmpfs_place()
    os.makedirs(place, exist_ok=True)
    master = run.make_master(place, args.files, args.folders)
    source = os.path.join(place, "latency-source")
    mountpoint = os.path.join(place, "latency-mount")  # the same path for every tool: the same lines
    os.makedirs(mountpoint, exist_ok=True)
    unmount(None, mountpoint)  # left by a run that was killed
    out_path = os.path.join("/dev/shm", "veldrix-latency-lines")

    # A signal unwinds like an error, so the mount is always taken down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    print(f"latency: {args.files:,} files in {args.folders} folders (job: sub-folders, *.txt, foo -> bar,"
          f" case matched) through veldrix-passfs --delay-us={args.delay_us}; {os.cpu_count()} cores")
    wall = {t: [] for t in names}
    speedup = {t: [] for t in names}
    threads = {t: 0 for t in names}
    first = {}  # the first run's lines and tree, which every other tool's first run must match
    checked = set()
    for r in range(args.rounds):
        this_round = {}
        for tool in names[r % len(names):] + names[:r % len(names)]:
            run.fresh_copy(master, source)
            proc = mount(passfs, source, mountpoint, args.delay_us)
            try:
                w, _, _ = run.timed(every[tool], mountpoint, out_path)
                threads[tool] = max(threads[tool], threads_of(proc))
            finally:
                unmount(proc, mountpoint)
            this_round[tool] = w
            wall[tool].append(w)
            if not first:
                first = {"tool": tool, "lines": run.file_digest(out_path), "tree": run.tree_digest(source),
                         "renamed": run.count_lines(out_path)}
            elif tool not in checked:
                if run.tree_digest(source) != first["tree"]:
                    sys.exit(f"{tool} left another tree than {first['tool']}")
                if run.file_digest(out_path) != first["lines"]:
                    sys.exit(f"{tool} printed other lines than {first['tool']}")
            checked.add(tool)
        for tool, w in this_round.items():
            speedup[tool].append(this_round["veldrix-cli -j1"] / w)
        print(f"  round {r + 1}: " + ", ".join(f"{t} {w:.2f}s" for t, w in this_round.items()), flush=True)
    subprocess.run(["rm", "-rf", source], check=True)

    print(f"\n{first['renamed']:,} renamed; medians of {args.rounds} rounds; every tool left the same tree and"
          " printed the same lines\n")
    print("| tool | median wall | times faster than veldrix-cli -j1 | µs per file | passfs threads |")
    print("|---|---:|---:|---:|---:|")
    for tool in names:
        med = statistics.median(wall[tool])
        print(f"| {tool} | {med:.2f} s | {statistics.median(speedup[tool]):.2f}x"
              f" | {med / args.files * 1e6:.0f} | {threads[tool]} |")
    print("\n(passfs threads: the threads veldrix-passfs had after the run, its main thread included;"
          " libfuse starts one for each call that finds every other one busy)", flush=True)


if __name__ == "__main__":
    main()
