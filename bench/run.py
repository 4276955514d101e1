#!/usr/bin/python3
"""Runs veldrix-cli, the floor and the renamers a user would pick instead side by side on
the same tree, on the disk and on tmpfs, and prints a table per place.

Every round makes a fresh copy of the tree for each tool (copy, sync, then time only the
rename), the tools interleaved and their order rotated round by round. Ratios are taken
round by round against the floor of the same round; the table shows their median.
The first round also checks that every tool leaves exactly the tree veldrix-cli leaves,
and that the floors and veldrix-cli's other runs print exactly its lines. "floor -j4" is
the parallel floor on four threads, "veldrix-cli -j1" veldrix-cli one folder at a time.

--undo also takes each run back on the tree it left, timed the same way: veldrix-cli
--undo (at the jobs of the run it reverses) beside the run, and the floors renaming bar
back to foo ("floor back", "floor -j4 back"). Every round checks that each gave back the
tree it started from; the first, that the undo printed the run's lines backwards.
--empty times a run in an empty folder beside --no-record and --version, and --history
over 100 records, instead.
--convert times --convert-from=GBK on a tree where a third of the names are GBK beside
the literal job that renames the very same files, and that job with --folders (planned
like the conversion), instead.

    bench/run.py [--files N] [--folders N] [--rounds R] [--places disk,tmpfs] [--tools a,b,...]
                 [--baseline BUILD] [--undo] [--empty] [--convert]
"""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(HERE)
FILES_PER_FOLDER = 1000
STATE = "/var/tmp/veldrix-bench-state"


def tool_commands(build, job_case):
    cli = os.path.join(build, "cli", "veldrix-cli")
    floor = os.path.join(build, "bench", "veldrix-floor")
    floor_parallel = os.path.join(build, "bench", "veldrix-floor-parallel")
    dialog = os.path.join(build, "bench", "veldrix-dialog-bench")
    # The job: sub-folders, "*.txt", find "foo", replace "bar". Case matched by default,
    # since util-linux rename cannot lower-case names; "--ignore-case" drops the peers
    # that cannot do that job.
    cli_job = ["--subdirs"] + (["--match-case"] if job_case else []) + [
        "--type", "*.txt", "--find", "foo", "--replace", "bar", "{T}"]
    floor_job = ([] if job_case else ["-i"]) + ["-s", ".txt", "foo", "bar", "{T}"]
    floor_back = ([] if job_case else ["-i"]) + ["-s", ".txt", "bar", "foo", "{T}"]
    ours = {
        "veldrix-cli": [cli] + cli_job,  # first: every other tool is checked against it
        "veldrix-cli -j1": [cli, "--jobs", "1"] + cli_job,
        "veldrix-cli --no-record": [cli, "--no-record"] + cli_job,
        # The same renames by pattern: each folder planned as a whole, its lines deepest folder first.
        "veldrix-cli -E": [cli, "-E"] + cli_job,
        "floor": [floor] + floor_job,
        "floor -j4": [floor_parallel, "-j", "4"] + floor_job,
        "dialog": [dialog] + ([] if job_case else ["--ignore-case"]) + ["{T}"],
        # --undo: each taken back on the tree its run left (UNDO_OF).
        "veldrix-cli --undo": [cli, "--undo"],
        "veldrix-cli -j1 --undo": [cli, "--undo", "--jobs", "1"],
        "floor back": [floor] + floor_back,
        "floor -j4 back": [floor_parallel, "-j", "4"] + floor_back,
    }
    if job_case:
        select = "find \"$T\" -type f -iname '*.txt' -name '*foo*'"
        return ours | {
            "util-linux rename": select + " -print0 | xargs -0 rename.ul -v -a -o foo bar",
            "perl rename": select + " -print0 | xargs -0 file-rename -v -d 's/foo/bar/g'",
            "find -exec mv -n": select + " -execdir bash -c "
                                "'for f; do mv -v -n -- \"$f\" \"${f//foo/bar}\"; done' _ {} +",
        }
    select = "find \"$T\" -type f -iname '*.txt' -iname '*foo*'"
    return ours | {
        "perl rename": select + " -print0 | xargs -0 file-rename -v -d '$_ = lc; s/foo/bar/g'",
    }


# Tools that print veldrix-cli's lines: each must print exactly the same.
SAME_LINES = {"veldrix-cli -j1", "veldrix-cli --no-record", "floor", "floor -j4", "baseline veldrix-cli"}
# --undo: what takes back each run, timed right after it on the tree it left.
UNDO_OF = {"veldrix-cli": "veldrix-cli --undo", "veldrix-cli -j1": "veldrix-cli -j1 --undo",
           "floor": "floor back", "floor -j4": "floor -j4 back",
           "baseline veldrix-cli": "baseline veldrix-cli --undo"}
UNDOS = set(UNDO_OF.values())
SLOW = {"find -exec mv -n"}  # one process per file: one round is enough to place it


def make_master(place, files, folders):
    """The tree every round copies, made once per place and shape."""
    master = os.path.join(place, f"tree-{files}-in-{folders}")
    stamp = master + ".done"
    if not os.path.exists(stamp):
        shutil.rmtree(master, ignore_errors=True)
        print(f"  making {files} files in {folders} folders at {master} ...", flush=True)
        subprocess.run([os.path.join(HERE, "make_tree.py"), master, str(folders),
                        str(files // folders)], check=True)
        open(stamp, "w").close()
    return master


def fresh_copy(master, target):
    if os.path.exists(target):
        subprocess.run(["rm", "-rf", target], check=True)
    subprocess.run(["cp", "-a", master, target], check=True)
    os.sync()


def timed(command, target, out_path, state=STATE):
    """Wall time, CPU time (user + system) and peak resident memory of one run. GNU time
    forks a small process of its own for the tool, so the memory is the tool's (its
    largest process for a pipeline), not this script's."""
    # Run records go to a folder on the disk, as they would to a home folder.
    env = dict(os.environ, LC_ALL="C.UTF-8", T=target, XDG_STATE_HOME=state)
    rss_path = out_path + ".rss"
    if isinstance(command, list):
        argv = [a.replace("{T}", target) for a in command]
    else:
        argv = ["/bin/sh", "-c", command]
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        quiet = subprocess.DEVNULL if argv[0].endswith("dialog-bench") else None  # Qt's notes
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", rss_path] + argv, stdout=out,
                                stderr=quiet, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        print(f"    warning: {argv[0]} exit status {proc.returncode}", file=sys.stderr)
    with open(rss_path) as f:
        peak = int(f.read().split()[-1]) / 1024.0
    with open(out_path, "rb") as f:
        head = f.read(200).decode(errors="replace")
    if head.startswith("walk_seconds="):  # the dialog: from Start to the last line shown
        report = dict(kv.split("=") for kv in head.split())
        wall = float(report["walk_seconds"])
        peak = (peak, float(report["max_late_ms"]), int(report["lines"]))
    return wall, usage.ru_utime + usage.ru_stime, peak


def file_digest(path):
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


def tree_digest(root):
    h = hashlib.sha256()
    for dirpath, dirnames, filenames in os.walk(root.encode()):
        dirnames.sort()
        for name in sorted(filenames) + [d + b"/" for d in dirnames]:
            h.update(os.path.relpath(os.path.join(dirpath, name), root.encode()) + b"\0")
    return h.hexdigest()


def count_lines(path):
    with open(path, "rb") as f:
        return sum(1 for _ in f)


def lines_backwards(path):
    """A run's lines as its undo prints them: last first, each new name -> old name."""
    ok, arrow = "成功:".encode(), "→".encode()
    with open(path, "rb") as f:
        lines = f.read().splitlines()
    back = []
    for line in reversed(lines):
        old, _, new = line[len(ok):].partition(arrow)
        back.append(ok + new + arrow + old + b"\n")
    return b"".join(back)


def newest_record(state, suffix):
    """The size of the newest record in the state folder whose name has the suffix."""
    runs = os.path.join(state, "veldrix", "runs")
    found = [os.path.join(runs, n) for n in os.listdir(runs) if suffix in n] if os.path.isdir(runs) else []
    return os.path.getsize(max(found, key=os.path.getmtime)) if found else None


def tmpfs_place():
    """A tmpfs of our own under /tmp when we may mount one, else /dev/shm."""
    mnt = "/tmp/veldrix-bench-tmpfs"
    os.makedirs(mnt, exist_ok=True)
    if os.path.ismount(mnt):
        return mnt
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8g", "tmpfs", mnt],
                      stderr=subprocess.DEVNULL).returncode == 0:
        return mnt
    return "/dev/shm/veldrix-bench"


def run_place(label, place, args, tools):
    master = make_master(place, args.files, args.folders)
    target = os.path.join(place, "work")  # the same path for every tool: the same lines
    out_path = os.path.join(args.out_dir, "lines")
    undo_path = os.path.join(args.out_dir, "undo-lines")
    names = [t for t in tools if t not in UNDOS]
    undos = {t: UNDO_OF[t] for t in names if UNDO_OF.get(t) in tools}
    # The runs an undo takes back keep their records apart from any other benchmark's,
    # so that a plain --undo takes the run just made.
    state = os.path.join(STATE, f"undo-{os.getpid()}") if undos else STATE
    start_digest = tree_digest(master) if undos else None
    wall = {t: [] for t in tools}
    cpu = {t: [] for t in tools}
    ratio = {t: [] for t in tools}
    to_run = {t: [] for t in undos.values()}   # an undo's time over its run's, round by round
    to_back = {t: [] for t in undos.values()}  # over the floor's renaming back
    peak = {t: 0.0 for t in tools}
    late = []
    lines = {}
    record_bytes = {}  # of veldrix-cli's run and its undo, the last round's
    for r in range(args.rounds):
        order = names[r % len(names):] + names[:r % len(names)]
        this_round = {}
        for tool in order:
            if tool in SLOW and r >= args.slow_rounds:
                continue
            fresh_copy(master, target)
            w, c, m = timed(tools[tool], target, out_path, state)
            this_round[tool] = w
            wall[tool].append(w)
            cpu[tool].append(c)
            if tool == "dialog":
                m, late_ms, shown = m
                late.append(late_ms)
            peak[tool] = max(peak[tool], m)
            if tool not in lines:  # check each tool's first run against veldrix-cli's
                lines[tool] = (shown if tool == "dialog" else count_lines(out_path), file_digest(out_path),
                               tree_digest(target))
                if tool != "veldrix-cli" and lines[tool][2] != lines["veldrix-cli"][2]:
                    sys.exit(f"{tool} left a different tree than veldrix-cli on {label}")
                if tool in SAME_LINES and lines[tool][1] != lines["veldrix-cli"][1]:
                    sys.exit(f"{tool} printed other lines than veldrix-cli on {label}")
            if tool == "veldrix-cli":
                record_bytes["run"] = newest_record(state, ".run")
            if tool in undos:  # taken back on the tree the run left, after the same sync
                back = undos[tool]
                os.sync()
                w, c, m = timed(tools[back], target, undo_path, state)
                this_round[back] = w
                wall[back].append(w)
                cpu[back].append(c)
                peak[back] = max(peak[back], m)
                if back == "veldrix-cli --undo":
                    record_bytes["undo"] = newest_record(state, ".undo")
                if tree_digest(target) != start_digest:
                    sys.exit(f"{back} did not give back the tree {tool} started from on {label}")
                if back not in lines and back.endswith("--undo"):
                    lines[back] = True
                    with open(undo_path, "rb") as f:
                        if f.read() != lines_backwards(out_path):
                            sys.exit(f"{back} printed other lines than {tool}'s backwards on {label}")
        for tool, w in this_round.items():
            ratio[tool].append(w / this_round["floor"])
        for tool, back in undos.items():
            if back in this_round:
                to_run[back].append(this_round[back] / this_round[tool])
                to_back[back].append(this_round[back] / this_round["floor back"])
        print(f"  round {r + 1}: " + ", ".join(f"{t} {w:.3f}s" for t, w in this_round.items()),
              flush=True)
    subprocess.run(["rm", "-rf", target], check=True)
    if undos:
        shutil.rmtree(state, ignore_errors=True)
    if "dialog" in lines and lines["dialog"][0] != lines["veldrix-cli"][0]:
        sys.exit(f"the dialog showed {lines['dialog'][0]} lines, veldrix-cli printed {lines['veldrix-cli'][0]}")

    floor_cpu = statistics.median(cpu["floor"])

    def cpu_ratio(tool):  # the dialog's CPU time includes starting Qt: not comparable
        return "–" if tool == "dialog" else f"{statistics.median(cpu[tool]) / floor_cpu:.2f}x"
    same = ", ".join(t for t in names if t in SAME_LINES)
    print(f"\n{label}: {args.files:,} files in {args.folders:,} folders, {lines['floor'][0]:,} renamed;"
          f" medians of {args.rounds} rounds; every tool left the same tree, {same} printed the same"
          " lines as veldrix-cli\n")
    print("| tool | median wall | ratio to floor | files/s | µs per file | CPU ratio to floor | peak RSS | rounds |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for tool in names:
        med = statistics.median(wall[tool])
        print(f"| {tool} | {med:.3f} s | {statistics.median(ratio[tool]):.2f}x | {args.files / med:,.0f}"
              f" | {med / args.files * 1e6:.2f} | {cpu_ratio(tool)}"
              f" | {peak[tool]:.1f} MiB | {len(wall[tool])} |")
    if undos:
        back_cpu = statistics.median(cpu["floor back"])
        print(f"\nundo: each run taken back on the tree it left ({lines['floor'][0]:,} files), after a sync;"
              " every one gave back the tree the run started from, each undo printed its run's lines"
              " backwards\n")
        print("| undo | median wall | ratio to its run | ratio to floor back | CPU ratio to floor back"
              " | peak RSS | rounds |")
        print("|---|---:|---:|---:|---:|---:|---:|")
        for tool, back in undos.items():
            print(f"| {back} | {statistics.median(wall[back]):.3f} s | {statistics.median(to_run[back]):.2f}x"
                  f" | {statistics.median(to_back[back]):.2f}x | {statistics.median(cpu[back]) / back_cpu:.2f}x"
                  f" | {peak[back]:.1f} MiB | {len(wall[back])} |")
    bare = "veldrix-cli --no-record"
    if bare in wall:
        with_record = statistics.median(w / b for w, b in zip(wall["veldrix-cli"], wall[bare]))
        cpu_record = statistics.median(c / b for c, b in zip(cpu["veldrix-cli"], cpu[bare]))
        print(f"\nrun records: veldrix-cli took {with_record:.3f}x the wall time of veldrix-cli --no-record"
              f" (median of each round's ratio), {cpu_record:.3f}x its CPU time")
    renamed = lines["veldrix-cli"][0]
    if record_bytes.get("run") and renamed:
        said = [f"run {record_bytes['run']:,} bytes, {record_bytes['run'] / renamed:.1f} per rename"]
        if record_bytes.get("undo"):
            said.append(f"undo {record_bytes['undo']:,} bytes, {record_bytes['undo'] / renamed:.1f} per rename")
            said.append(f"together {(record_bytes['run'] + record_bytes['undo']) / renamed:.1f} per rename")
        print(f"\nrecords of veldrix-cli ({renamed:,} renames): " + "; ".join(said))
    if late:
        to_cli = statistics.median(d / c for d, c in zip(wall["dialog"], wall["veldrix-cli"]))
        print(f"\ndialog (offscreen, Start to the last line shown, list followed and window repainted"
              f" every 50 ms): {to_cli:.2f}x veldrix-cli's wall time, event loop at most"
              f" {max(late):.1f} ms late, {lines['dialog'][0]:,} lines shown, peak RSS {peak['dialog']:.1f} MiB")
    print(flush=True)


def run_convert(args, cli):
    """--convert-from=GBK against the literal job doing the same renames, on a tree of its
    own (make_tree.py --gbk), each tool on a fresh copy every round, order rotated."""
    tools = {
        "literal foo -> bar": [cli, "--subdirs", "--match-case", "--find", "foo", "--replace", "bar", "{T}"],
        "literal --folders": [cli, "--subdirs", "--folders", "--match-case", "--find", "foo", "--replace", "bar",
                              "{T}"],
        "--convert-from=GBK": [cli, "--subdirs", "--convert-from=GBK", "{T}"],
    }
    names = list(tools)
    out_path = os.path.join(args.out_dir, "lines")
    for label in args.places.split(","):
        place = args.disk if label == "disk" else args.tmpfs or tmpfs_place()
        os.makedirs(place, exist_ok=True)
        master = os.path.join(place, f"gbk-tree-{args.files}-in-{args.folders}")
        if not os.path.exists(master + ".done"):
            shutil.rmtree(master, ignore_errors=True)
            subprocess.run([os.path.join(HERE, "make_tree.py"), "--gbk", master, str(args.folders),
                            str(args.files // args.folders)], check=True)
            open(master + ".done", "w").close()
        target = os.path.join(place, "work")
        wall = {t: [] for t in tools}
        ratio = {t: [] for t in tools}
        renamed = {}
        for r in range(args.rounds):
            this_round = {}
            for tool in names[r % len(names):] + names[:r % len(names)]:
                fresh_copy(master, target)
                w, _, _ = timed(tools[tool], target, out_path)
                this_round[tool] = w
                wall[tool].append(w)
                renamed.setdefault(tool, count_lines(out_path))
            for tool, w in this_round.items():
                ratio[tool].append(w / this_round["literal foo -> bar"])
            print(f"  round {r + 1}: " + ", ".join(f"{t} {w:.3f}s" for t, w in this_round.items()), flush=True)
        subprocess.run(["rm", "-rf", target], check=True)
        if len(set(renamed.values())) != 1:
            sys.exit(f"the jobs renamed different numbers of files: {renamed}")
        print(f"\n{label}: {args.files:,} files in {args.folders:,} folders, {renamed[names[0]]:,} renamed by each;"
              f" medians of {args.rounds} rounds\n")
        print("| job | median wall | ratio to literal | µs per rename |")
        print("|---|---:|---:|---:|")
        for tool in names:
            med = statistics.median(wall[tool])
            print(f"| {tool} | {med:.3f} s | {statistics.median(ratio[tool]):.2f}x"
                  f" | {med / renamed[tool] * 1e6:.2f} |")
        print(flush=True)


def run_empty(args, cli):
    """A run in an empty folder, where it renames nothing and keeps no record, beside the
    same run without a record and --version: what starting costs. Each is run many times
    over, interleaved; times are medians of every run, its CPU time the child's own. (Its
    peak memory is not told apart from this script's, which the child starts as.)
    Beside them, --history over a full list of records: 100 runs of 1,000 renames each."""
    folder = os.path.join(args.disk, "empty")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    state = os.path.join(STATE, f"empty-{os.getpid()}")
    history_state = os.path.join(STATE, f"history-{os.getpid()}")
    job = ["--find", "foo", "--replace", "bar", folder]
    commands = {"veldrix-cli": [cli] + job, "veldrix-cli --no-record": [cli, "--no-record"] + job,
                "veldrix-cli --version": [cli, "--version"], "veldrix-cli --history": [cli, "--history"]}
    env = dict(os.environ, LC_ALL="C.UTF-8", XDG_STATE_HOME=state)
    history_env = dict(env, XDG_STATE_HOME=history_state)
    history_bytes = make_history(cli, os.path.join(args.disk, "history"), history_env)
    names = list(commands)
    wall = {t: [] for t in names}
    cpu = {t: [] for t in names}
    for r in range(args.rounds):
        for i in range(args.empty_runs):
            k = (r * args.empty_runs + i) % len(names)
            for tool in names[k:] + names[:k]:
                start = time.perf_counter()
                proc = subprocess.Popen(commands[tool], stdout=subprocess.DEVNULL,
                                        env=history_env if tool.endswith("--history") else env)
                _, status, usage = os.wait4(proc.pid, 0)
                wall[tool].append(time.perf_counter() - start)
                if os.waitstatus_to_exitcode(status) != 0:
                    sys.exit(f"{tool} failed in an empty folder")
                cpu[tool].append(usage.ru_utime + usage.ru_stime)
    runs = os.path.join(state, "veldrix", "runs")
    if os.path.isdir(runs) and any(n.endswith(".run") for n in os.listdir(runs)):
        sys.exit("a run in an empty folder kept a record")
    shutil.rmtree(state, ignore_errors=True)
    shutil.rmtree(history_state, ignore_errors=True)
    shutil.rmtree(folder, ignore_errors=True)
    bare = statistics.median(wall["veldrix-cli --no-record"])
    version = statistics.median(wall["veldrix-cli --version"])
    print(f"\nan empty folder ({folder}): {args.rounds} rounds of {args.empty_runs} runs each, interleaved;"
          " no record was kept\n")
    print("| command | median wall | ratio to --no-record | ratio to --version | median CPU | runs |")
    print("|---|---:|---:|---:|---:|---:|")
    for tool in names:
        med = statistics.median(wall[tool])
        print(f"| {tool} | {med * 1e3:.2f} ms | {med / bare:.2f}x | {med / version:.2f}x"
              f" | {statistics.median(cpu[tool]) * 1e3:.2f} ms | {len(wall[tool])} |")
    print(f"\n--history lists 100 runs whose records hold {history_bytes:,} bytes in all", flush=True)


def make_history(cli, folder, env):
    """100 runs of 1,000 renames each, foo to bar and back, in the records of env's state
    folder; returns the bytes those records hold."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for i in range(1000):
        open(os.path.join(folder, f"foo-{i:04}.txt"), "w").close()
    for run in range(100):
        find, replace = ("foo", "bar") if run % 2 == 0 else ("bar", "foo")
        subprocess.run([cli, "--find", find, "--replace", replace, folder], stdout=subprocess.DEVNULL,
                       env=env, check=True)
    shutil.rmtree(folder, ignore_errors=True)
    runs = os.path.join(env["XDG_STATE_HOME"], "veldrix", "runs")
    return sum(os.path.getsize(os.path.join(runs, n)) for n in os.listdir(runs))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--files", type=int, default=100_000)
    p.add_argument("--folders", type=int, default=0,
                   help=f"folders the files are spread over (default: one per {FILES_PER_FOLDER:,} files)")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--slow-rounds", type=int, default=1, help="rounds for find -exec mv")
    p.add_argument("--places", default="disk,tmpfs")
    p.add_argument("--tools", default="", help="comma-separated subset (floor and veldrix-cli always run)")
    p.add_argument("--ignore-case", action="store_true", help="the job without --match-case")
    p.add_argument("--build", default=os.path.join(SRC, "build-bench"))
    p.add_argument("--disk", default="/var/tmp/veldrix-bench", help="folder on the disk")
    p.add_argument("--tmpfs", default="", help="folder on a tmpfs (default: one of our own)")
    p.add_argument("--baseline", default="",
                   help="another build folder (an older commit's): its veldrix-cli runs beside this one's"
                        " as 'baseline veldrix-cli' and must print the same lines")
    p.add_argument("--undo", action="store_true",
                   help="take each run back on the tree it left: veldrix-cli --undo, the floors renaming back")
    p.add_argument("--empty", action="store_true",
                   help="only time a run in an empty folder beside --no-record and --version")
    p.add_argument("--empty-runs", type=int, default=100, help="runs of each command a round, for --empty")
    p.add_argument("--convert", action="store_true",
                   help="only time --convert-from=GBK beside the literal job renaming the same files")
    args = p.parse_args()
    args.folders = args.folders or max(1, args.files // FILES_PER_FOLDER)
    if args.folders < 1 or args.files % args.folders:
        p.error(f"--files {args.files} cannot be spread evenly over --folders {args.folders}")

    tools = tool_commands(args.build, not args.ignore_case)
    if args.empty:
        run_empty(args, tools["veldrix-cli"][0])
        return
    if args.convert:
        args.out_dir = f"/dev/shm/veldrix-bench-out-{os.getpid()}"
        os.makedirs(args.out_dir, exist_ok=True)
        try:
            run_convert(args, tools["veldrix-cli"][0])
        finally:
            shutil.rmtree(args.out_dir, ignore_errors=True)
        return
    undo_tools = {k: tools.pop(k) for k in UNDOS if k in tools}
    if not os.access(tools["dialog"][0], os.X_OK):
        del tools["dialog"]  # built only with the dialog
    if args.tools:
        keep = {"floor", "veldrix-cli"} | set(args.tools.split(","))
        tools = {k: v for k, v in tools.items() if k in keep}
    if args.baseline:
        baseline_cli = os.path.join(args.baseline, "cli", "veldrix-cli")
        tools["baseline veldrix-cli"] = [baseline_cli] + tools["veldrix-cli"][1:]
        undo_tools["baseline veldrix-cli --undo"] = [baseline_cli, "--undo"]
    if args.undo:
        for tool in list(tools):
            if UNDO_OF.get(tool) in undo_tools:
                tools[UNDO_OF[tool]] = undo_tools[UNDO_OF[tool]]
    # Result lines go to memory for every tool, in a folder of this run's.
    args.out_dir = f"/dev/shm/veldrix-bench-out-{os.getpid()}"
    os.makedirs(args.out_dir, exist_ok=True)

    job = "ignoring case" if args.ignore_case else "case matched"
    print(f"job: sub-folders, *.txt, foo -> bar, {job}; {os.cpu_count()} cores; {os.uname().release}")
    try:
        for label in args.places.split(","):
            place = args.disk if label == "disk" else args.tmpfs or tmpfs_place()
            os.makedirs(place, exist_ok=True)
            fs = subprocess.run(["findmnt", "-no", "FSTYPE", "-T", place],
                                capture_output=True, text=True).stdout.strip()
            print(f"\n{label} ({fs}, {place})", flush=True)
            run_place(label, place, args, tools)
    finally:  # a check that failed leaves nothing behind either
        shutil.rmtree(args.out_dir, ignore_errors=True)
        shutil.rmtree(os.path.join(STATE, f"undo-{os.getpid()}"), ignore_errors=True)


if __name__ == "__main__":
    main()
