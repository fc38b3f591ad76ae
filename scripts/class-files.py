#!/usr/bin/env python3
"""Lists the classes whose member functions are defined in more than one .cpp
file of production code (tests, benchmarks, fuzz targets and the test
support are left out).

A class is one class in one .h/.cpp pair: its methods are defined in one
source file. Classes of the same name in different targets (the nearest
folder with a CMakeLists.txt) are different classes.

Usage: class-files.py [SOURCE_ROOT]   (default: the checkout this script
lives in). Prints "Class: file, file" per class spread over several files;
exits 1 when there is one.
"""
import os
import re
import subprocess
import sys
from collections import defaultdict

SKIPPED = ("tests", "bench", "fuzz", "testsupport", "build")
# A definition at the start of a line: optional return type, then
# Class::method( or Class::~Class( or Class::operator...(.
DEFINITION = re.compile(r"^(?:[\w:<>,*&~]+[ \t*&]+)*?(?:\w+::)*?(\w+)::(~?\w+|operator\s*\S+)\s*\(", re.MULTILINE)


def sources(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "*.cpp"], check=True, capture_output=True,
                             text=True).stdout
        files = out.splitlines()
    except (OSError, subprocess.CalledProcessError):
        files = []
        for folder, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(".")]
            files += [os.path.relpath(os.path.join(folder, n), root) for n in names if n.endswith(".cpp")]
    return [f for f in files if not any(part in SKIPPED for part in f.split("/")[:-1])]


def target_of(root, path):
    folder = os.path.dirname(path)
    while folder and not os.path.exists(os.path.join(root, folder, "CMakeLists.txt")):
        folder = os.path.dirname(folder)
    return folder


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    files_of = defaultdict(set)
    for path in sources(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in DEFINITION.finditer(text):
            name = match.group(1)
            if name in ("std", "Qt"):
                continue
            files_of[(target_of(root, path), name)].add(path)
    spread = sorted((name, sorted(files)) for (_, name), files in files_of.items() if len(files) > 1)
    for name, files in spread:
        print(f"{name}: {', '.join(files)}")
    return 1 if spread else 0


if __name__ == "__main__":
    sys.exit(main())
