#!/usr/bin/env python3
# Checks that every tracked C++ file is formatted as the root .clang-format says.
"""Runs clang-format --dry-run --Werror over every tracked .h and .cpp file of the tree.

Prints each file that differs with the number of differences (and clang-format's own report of
them) and exits with 1 when any file differs, with 0 when all are formatted.
"""

import argparse
import os
import re
import subprocess
import sys

SUFFIXES = (".h", ".cpp")
SKIPPED_FOLDERS = {".git", "build"}


def tracked_files(root):
    """The .h and .cpp files of the tree (relative to root): git's list, or a walk without git."""
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True).stdout
        files = [f for f in out.decode("utf-8").split("\0") if f.endswith(SUFFIXES)]
        if files:
            return sorted(f for f in files if os.path.isfile(os.path.join(root, f)))
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if d not in SKIPPED_FOLDERS and not d.startswith("build")]
        rel_dir = os.path.relpath(dirpath, root)
        files += [os.path.normpath(os.path.join(rel_dir, n)) for n in filenames if n.endswith(SUFFIXES)]
    return sorted(files)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("--clang-format", default="clang-format")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if not os.path.isfile(os.path.join(root, ".clang-format")):
        print(f"no .clang-format at {root}")
        return 1
    files = tracked_files(root)
    if not files:
        print(f"no .h or .cpp file found under {root}")
        return 1
    differing = 0
    total = 0
    for start in range(0, len(files), 200):
        batch = files[start:start + 200]
        try:
            run = subprocess.run([args.clang_format, "--dry-run", "--Werror", "--style=file", *batch],
                                 cwd=root, capture_output=True, text=True)
        except OSError as e:
            print(f"cannot run {args.clang_format}: {e}")
            return 1
        counts = {}
        for line in run.stderr.splitlines():
            m = re.match(r"^(.+?):\d+:\d+: (error|warning): code should be clang-formatted", line)
            if m:
                counts[m.group(1)] = counts.get(m.group(1), 0) + 1
        if run.returncode != 0 and not counts:
            print(run.stderr)
            print(f"{args.clang_format} failed (exit {run.returncode})")
            return 1
        for name, n in sorted(counts.items()):
            print(f"{name}: {n} difference(s) from .clang-format")
        differing += len(counts)
        total += sum(counts.values())
        if counts:
            sys.stderr.write(run.stderr)
    if differing:
        print(f"{total} difference(s) in {differing} of {len(files)} files; "
              f"fix with: clang-format -i <file>")
        return 1
    print(f"{len(files)} files formatted")
    return 0


if __name__ == "__main__":
    sys.exit(main())
