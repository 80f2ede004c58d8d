#!/usr/bin/env python3
"""Counted run of the start-up I/O: the demo level, headless, to its first
frame, under strace, against reading the same files whole into memory.

Usage: bench/startup_io.py BUILD/bin [ROUNDS]

Both sides are timed by strace -T (the time of each system call), so the
logo's fixed clock time (a sleep per frame) is not counted, nor is the CPU
time the game spends between its system calls: the figure compares the time
the start-up spends in file system calls with the time the same files take
to open, stat, read whole and close. The two sides alternate for ROUNDS
rounds (5 unless given), so both meet the same machine load, and the round
of the median ratio is reported. Prints: the system calls by kind (first
round); per text file read, its bytes and the opens, reads and seeks it
took, and the calls per 4 KB that its opens read (an open that reads less
counts as 4 KB: one call is the least any read takes); and the ratios the
start-up goal names (goal_startup_io: 3 / the time ratio, goal_text_calls:
1 / the most calls per 4 KB of any text file; 1 or more meets each)."""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

FILE_CALLS = ("openat", "open", "read", "pread64", "lseek", "newfstatat", "fstat", "statx", "stat", "lstat",
              "getdents64", "close", "access", "faccessat2", "readlink", "mkdir", "unlink", "rename", "renameat2",
              "write", "fsync")
TEXT = (".ini", ".txt", ".dat", ".prc", ".act", ".dlg")
LINE = re.compile(r'^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+|\?)[^<]*<([\d.]+)>')


def trace(cmd, cwd, env, out):
    subprocess.run(["strace", "-f", "-T", "-o", out, "-e", "trace=" + ",".join(FILE_CALLS)] + cmd, cwd=cwd,
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def parse(path, root):
    calls = collections.Counter()
    seconds = collections.Counter()
    fds = {}
    files = collections.defaultdict(lambda: {"reads": 0, "seeks": 0, "bytes": 0, "opens": 0, "units": 0.0})
    passes = {}
    for raw in open(path, errors="replace"):
        m = LINE.match(raw)
        if not m:
            continue
        _, name, args, ret, took = m.groups()
        calls[name] += 1
        seconds[name] += float(took)
        if name in ("openat", "open") and ret != "?" and int(ret) >= 0:
            q = re.search(r'"([^"]*)"', args)
            if q:
                full = os.path.normpath(os.path.join(root, q.group(1)))
                fds[int(ret)] = full
                passes[int(ret)] = 0
        elif name == "close":
            fd = int(args.split(",")[0])
            end_pass(files, fds, passes, fd)
            fds.pop(fd, None)
        elif name in ("read", "pread64", "lseek"):
            fd = int(args.split(",")[0])
            if fd in fds and os.path.isfile(fds[fd]):
                f = files[fds[fd]]
                if name == "lseek":
                    f["seeks"] += 1
                else:
                    f["reads"] += 1
                    got = max(0, int(ret)) if ret != "?" else 0
                    f["bytes"] += got
                    passes[fd] = passes.get(fd, 0) + got
    for fd in list(fds):
        end_pass(files, fds, passes, fd)
    return calls, seconds, files


def end_pass(files, fds, passes, fd):
    """An open that read something counts its bytes in 4 KB units, a part
    of one as a whole one."""
    got = passes.pop(fd, 0)
    if fd in fds and got > 0:
        f = files[fds[fd]]
        f["opens"] += 1
        f["units"] += max(1.0, got / 4096.0)


def base_time(base, read):
    """The reader's time on the listed files alone: its own start (its
    modules) is not the files'."""
    base_seconds = 0.0
    fdpaths = {}
    for raw in open(base, errors="replace"):
        m = LINE.match(raw)
        if not m:
            continue
        _, name, args, ret, took = m.groups()
        if name == "openat":
            q = re.search(r'"([^"]*)"', args)
            if q and q.group(1) in read and ret != "?" and int(ret) >= 0:
                fdpaths[int(ret)] = q.group(1)
                base_seconds += float(took)
        elif name in ("read", "fstat", "newfstatat", "close", "statx"):
            try:
                fd = int(args.split(",")[0])
            except ValueError:
                continue
            if fd in fdpaths:
                base_seconds += float(took)
                if name == "close":
                    fdpaths.pop(fd)
    return base_seconds


READER = ("import os,sys\n"
          "for p in open(sys.argv[1]).read().split('\\n'):\n"
          "    if p:\n"
          "        fd = os.open(p, os.O_RDONLY); n = os.fstat(fd).st_size; os.read(fd, n); os.close(fd)\n")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    source = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    work = tempfile.mkdtemp(prefix="zv_startup_")
    try:
        run = os.path.join(work, "bin")
        shutil.copytree(source, run, ignore=shutil.ignore_patterns("test_*", "bench_*"))
        env = dict(os.environ, ZORVANE_PLATFORM="headless", ZORVANE_FRAMES="1", ZORVANE_VSYNC="0")
        out = os.path.join(work, "game.trace")
        base = os.path.join(work, "base.trace")
        listing = os.path.join(work, "files.txt")
        ratios = []
        first = None
        for r in range(rounds):
            # A demo folder as installed: its files settled before the start
            # (the copy's and the last round's change times are new; the
            # caches trust a file or a folder only once its last change lies
            # a few seconds back).
            time.sleep(3)
            trace(["./zorvane3d"], run, env, out)
            calls, seconds, files = parse(out, run)
            read = {p: f for p, f in files.items() if f["bytes"] > 0 and p.startswith(run)}
            with open(listing, "w") as l:
                for p in read:
                    l.write(p + "\n")
            trace([sys.executable, "-c", READER, listing], work, os.environ, base)
            game_seconds = sum(seconds[c] for c in FILE_CALLS if c not in ("write", "fsync"))
            base_seconds = base_time(base, read)
            ratios.append((game_seconds / base_seconds if base_seconds > 0 else float("inf"), game_seconds,
                           base_seconds))
            if first is None:
                first = (calls, seconds, read)
        calls, seconds, read = first
        print("start-up system calls (demo level, first frame; first round):")
        for c in FILE_CALLS:
            if calls[c]:
                print(f"  {c:12s} {calls[c]:7d}  {seconds[c] * 1e3:9.3f} ms")
        total_bytes = sum(f["bytes"] for f in read.values())
        print(f"files read: {len(read)}, {total_bytes} bytes")
        worst = 0.0
        worst_file = ""
        print("text files (bytes, opens, reads, seeks, calls per 4 KB read):")
        for p, f in sorted(read.items()):
            if not p.lower().endswith(TEXT):
                continue
            # Each open reads its own bytes: a file of under 4 KB read whole
            # takes one call however small it is, and one opened twice two.
            per4k = (f["reads"] + f["seeks"]) / max(1.0, f["units"])
            if per4k > worst:
                worst, worst_file = per4k, p
            print(f"  {os.path.relpath(p, run):40s} {f['bytes']:9d} {f['opens']:5d} {f['reads']:6d} {f['seeks']:6d} "
                  f"{per4k:6.2f}")
        ratios.sort()
        ratio, game_seconds, base_seconds = ratios[len(ratios) // 2]
        print("file system time per round (start-up / reading the files whole): " +
              ", ".join(f"{g * 1e3:.1f}/{b * 1e3:.1f} ms" for _, g, b in ratios))
        print(f"file system time, median round of {rounds}: start-up {game_seconds * 1e3:.3f} ms, reading the files "
              f"whole {base_seconds * 1e3:.3f} ms: ratio {ratio:.2f} (start-up slower above 1)")
        print(f"most calls per 4 KB of a text file: {worst:.2f} ({os.path.relpath(worst_file, run) if worst_file else '-'})")
        print(f"goal_startup_io={3.0 / ratio:.3f} goal_text_calls={1.0 / worst if worst else float('inf'):.3f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
