#!/usr/bin/env python3
"""Counted run of the start-up I/O: the demo level, headless, to its first
frame, under strace, against reading the same files whole into memory.

Usage: bench/startup_io.py BUILD/bin

Both sides are timed by strace -T (the time of each system call), so the
logo's fixed clock time (a sleep per frame) is not counted, nor is the CPU
time the game spends between its system calls: the figure compares the time
the start-up spends in file system calls with the time the same files take
to open, stat, read whole and close. Prints, for the run: the system calls
by kind; per text file read, its bytes and the reads and seeks it took; and
the ratios the start-up goal names (goal_startup_io: 3 / the time ratio,
goal_text_calls: 1 / the most calls per 4 KB of any text file; 1 or more
meets each)."""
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
    files = collections.defaultdict(lambda: {"reads": 0, "seeks": 0, "bytes": 0})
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
        elif name == "close":
            fds.pop(int(args.split(",")[0]), None)
        elif name in ("read", "pread64", "lseek"):
            fd = int(args.split(",")[0])
            if fd in fds and os.path.isfile(fds[fd]):
                f = files[fds[fd]]
                if name == "lseek":
                    f["seeks"] += 1
                else:
                    f["reads"] += 1
                    f["bytes"] += max(0, int(ret)) if ret != "?" else 0
    return calls, seconds, files


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="zv_startup_")
    try:
        run = os.path.join(work, "bin")
        shutil.copytree(source, run, ignore=shutil.ignore_patterns("test_*", "bench_*"))
        # A demo folder as installed: its files settled before the start
        # (the copy's change times are new; the caches trust a file or a
        # folder only once its last change lies a few seconds back).
        time.sleep(3)
        env = dict(os.environ, ZORVANE_PLATFORM="headless", ZORVANE_FRAMES="1", ZORVANE_VSYNC="0")
        out = os.path.join(work, "game.trace")
        trace(["./zorvane3d"], run, env, out)
        calls, seconds, files = parse(out, run)
        read = {p: f for p, f in files.items() if f["bytes"] > 0 and p.startswith(run)}
        listing = os.path.join(work, "files.txt")
        with open(listing, "w") as l:
            for p in read:
                l.write(p + "\n")
        reader = ("import os,sys\n"
                  "for p in open(sys.argv[1]).read().split('\\n'):\n"
                  "    if p:\n"
                  "        fd = os.open(p, os.O_RDONLY); n = os.fstat(fd).st_size; os.read(fd, n); os.close(fd)\n")
        base = os.path.join(work, "base.trace")
        trace([sys.executable, "-c", reader, listing], work, os.environ, base)
        # The reader's own start (its modules) is not the files': only the
        # calls on the listed files count.
        bcalls, bseconds, bfiles = parse(base, work)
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
        game_seconds = sum(seconds[c] for c in FILE_CALLS if c not in ("write", "fsync"))
        print("start-up system calls (demo level, first frame):")
        for c in FILE_CALLS:
            if calls[c]:
                print(f"  {c:12s} {calls[c]:7d}  {seconds[c] * 1e3:9.3f} ms")
        total_bytes = sum(f["bytes"] for f in read.values())
        print(f"files read: {len(read)}, {total_bytes} bytes")
        worst = 0.0
        worst_file = ""
        print("text files (bytes, reads, seeks, calls per 4 KB):")
        for p, f in sorted(read.items()):
            if not p.lower().endswith(TEXT):
                continue
            per4k = (f["reads"] + f["seeks"]) / max(1.0, f["bytes"] / 4096.0)
            if per4k > worst:
                worst, worst_file = per4k, p
            print(f"  {os.path.relpath(p, run):40s} {f['bytes']:9d} {f['reads']:6d} {f['seeks']:6d} {per4k:6.2f}")
        ratio = game_seconds / base_seconds if base_seconds > 0 else float("inf")
        print(f"file system time: start-up {game_seconds * 1e3:.3f} ms, reading the files whole "
              f"{base_seconds * 1e3:.3f} ms: ratio {ratio:.2f} (start-up slower above 1)")
        print(f"most calls per 4 KB of a text file: {worst:.2f} ({os.path.relpath(worst_file, run) if worst_file else '-'})")
        print(f"goal_startup_io={3.0 / ratio:.3f} goal_text_calls={1.0 / worst if worst else float('inf'):.3f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
