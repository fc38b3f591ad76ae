#!/usr/bin/env python3
"""Fails when a production source file has 1,000 lines or more.

A file that long holds more than one thing to understand: split it along
what it does (one class per .h/.cpp pair; a long function into named
steps). Production files are the C and C++ sources and headers and the
Python and shell scripts of the tree, but for the folders of tests,
benchmarks, fuzz targets, build tools and the test support.

Usage: check-file-sizes.py [SOURCE_ROOT]   (default: the checkout this
script lives in). Prints each file at or over the limit with its lines,
longest first; exits 1 when there is one.
check-file-sizes.py --self-test: the check finds a file of 1,000 lines
planted in a small tree of its own and passes the same tree with 999, a
long test and a long file of another kind.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sourcetree  # noqa: E402

LIMIT = 1000
EXTENSIONS = sourcetree.SOURCE_EXTENSIONS + (".py", ".sh")


def line_count(root, path):
    with open(os.path.join(root, path), "rb") as handle:
        data = handle.read()
    return data.count(b"\n") + (1 if data and not data.endswith(b"\n") else 0)


def long_files(root):
    sizes = ((line_count(root, f), f) for f in sourcetree.production_files(root, EXTENSIONS))
    return sorted(((lines, f) for lines, f in sizes if lines >= LIMIT), reverse=True)


def check(root):
    found = long_files(root)
    if found:
        print(f"{len(found)} production file(s) of {LIMIT} lines or more (split each along what it does):")
        for lines, f in found:
            print(f"  {f}: {lines} lines")
        return 1
    print(f"Every production file is under {LIMIT} lines.")
    return 0


def self_test():
    import tempfile

    def run(files):
        with tempfile.TemporaryDirectory(prefix="file-sizes-") as root:
            for name, lines in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(root, name), "w", encoding="utf-8") as handle:
                    handle.write("x\n" * lines)
            return [f for _, f in long_files(root)]

    clean = {"lib/CList.cpp": LIMIT - 1, "lib/tests/CListTest.cpp": 3 * LIMIT, "docs/notes.md": 2 * LIMIT,
             "bench/bench_list.cpp": 2 * LIMIT, "scripts/tool.py": 10}
    ok = run(clean) == []
    for name in ("lib/CList.cpp", "lib/CList.h", "scripts/tool.py"):
        tree = dict(clean)
        tree[name] = LIMIT
        if run(tree) != [name]:
            print(f"self-test: {name} of {LIMIT} lines was not found")
            ok = False
    print("self-test " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(sourcetree.run_check(__file__, check, self_test, sys.argv))
