#!/usr/bin/python3
"""Kills veldrix-cli with SIGKILL at random instants of a 100,000-file run, then undoes it,
again and again, and checks that every undo gives back exactly the tree the run started
from, by name and content, with nothing left under a temporary name. Half the rounds
also kill the first undo at a random instant and let a second undo finish the job.

Every file holds its own path, so a file that went to another file's name shows. The
run and the undo keep their records in a fresh state folder each round.

    bench/crash.py [--files N] [--rounds R] [--place DIR] [--build DIR] [--seed S]
"""

import argparse
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(HERE)


def tree_digest(root):
    """Names (as bytes) and contents of everything below root."""
    h = hashlib.sha256()
    broot = root.encode()
    for dirpath, dirnames, filenames in os.walk(broot):
        dirnames.sort()
        for name in sorted(filenames):
            path = os.path.join(dirpath, name)
            h.update(os.path.relpath(path, broot) + b"\0")
            if not os.path.islink(path):
                with open(path, "rb") as f:
                    h.update(f.read() + b"\0")
        for d in dirnames:
            h.update(os.path.relpath(os.path.join(dirpath, d), broot) + b"/\0")
    return h.hexdigest()


def make_master(master, files):
    stamp = master + ".done"
    if os.path.exists(stamp):
        return
    shutil.rmtree(master, ignore_errors=True)
    folders = max(1, files // 1000)
    print(f"making {files} files in {folders} folders at {master} ...", flush=True)
    subprocess.run([os.path.join(HERE, "make_tree.py"), master, str(folders), str(files // folders)], check=True)
    # Each file holds its own path, so that undo must put back the very file.
    for dirpath, _, filenames in os.walk(master.encode()):
        for name in filenames:
            path = os.path.join(dirpath, name)
            with open(path, "wb") as f:
                f.write(os.path.relpath(path, master.encode()))
    open(stamp, "w").close()


def run_killed(argv, env, delay):
    """Runs argv and kills it after delay seconds; True when it was killed before it ended."""
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        proc.wait(timeout=delay)
        return False
    except subprocess.TimeoutExpired:
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        return True


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--files", type=int, default=100_000)
    p.add_argument("--rounds", type=int, default=40)
    p.add_argument("--place", default="/dev/shm/veldrix-crash", help="where the trees are made")
    p.add_argument("--build", default=os.path.join(SRC, "build-bench"))
    p.add_argument("--seed", type=int, default=int(time.time()))
    args = p.parse_args()
    random.seed(args.seed)
    cli = os.path.join(args.build, "cli", "veldrix-cli")
    os.makedirs(args.place, exist_ok=True)
    master = os.path.join(args.place, f"master-{args.files}")
    make_master(master, args.files)
    want = tree_digest(master)
    work = os.path.join(args.place, "work")
    state = os.path.join(args.place, "state")
    run_job = [cli, "--subdirs", "--type", "*.txt", "--find", "foo", "--replace", "bar", work]

    # How long a whole run takes, so that the kills fall inside it.
    subprocess.run(["rm", "-rf", work, state], check=True)
    subprocess.run(["cp", "-a", master, work], check=True)
    env = dict(os.environ, LC_ALL="C.UTF-8", XDG_STATE_HOME=state)
    start = time.perf_counter()
    subprocess.run(run_job, env=env, stdout=subprocess.DEVNULL, check=False)
    full = time.perf_counter() - start
    print(f"seed {args.seed}; a whole run takes {full:.2f} s", flush=True)

    runs_killed = undos_killed = failures = 0
    for r in range(args.rounds):
        subprocess.run(["rm", "-rf", work, state], check=True)
        subprocess.run(["cp", "-a", master, work], check=True)
        killed = run_killed(run_job, env, random.uniform(0, full))
        runs_killed += killed
        undo_killed = False
        if r % 2 == 1:
            undo_killed = run_killed([cli, "--undo"], env, random.uniform(0, full))
            undos_killed += undo_killed
        undo = subprocess.run([cli, "--undo"], env=env, capture_output=True)
        got = tree_digest(work)
        leftovers = subprocess.run(["find", work, "-name", ".veldrix-rename-*"], capture_output=True).stdout
        # Killed before its record was made, a run has renamed nothing and left no run.
        nothing = undo.returncode == 2 and b"no run to undo" in undo.stderr
        ok = got == want and not leftovers and (undo.returncode == 0 or nothing)
        failures += not ok
        print(f"round {r + 1}: run {'killed' if killed else 'ended'}, "
              f"{'first undo killed, ' if undo_killed else ''}undo exit {undo.returncode}: "
              f"{'original tree' if ok else 'DIFFERENT TREE'}", flush=True)
        if not ok:
            print(undo.stderr.decode(errors="replace")[-2000:], file=sys.stderr)
    subprocess.run(["rm", "-rf", work, state], check=True)
    print(f"\n{args.rounds} rounds: {runs_killed} runs killed with SIGKILL, {undos_killed} undos killed; "
          f"{args.rounds - failures} gave back the original tree, {failures} did not")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
