#!/usr/bin/env python3
"""Fails when the project's files include each other in a loop.

A class is its header and its source together (CEditList.h and
CEditList.cpp are one node): a loop is a chain of includes that leads from
one class back to itself, e.g. CA.cpp includes CB.h and CB.cpp includes CA.h.
Each quoted include is resolved as the compiler does for this tree
(scripts/sourcetree.py, shared with the other structure checks): a file
beside the includer first, else the path from the repository root, the one
include root.

Loops not yet broken are listed, one per line (its classes, comma
separated, as printed), in scripts/include-loops-known.txt: the check fails
on a loop not in that list and on a listed loop that is gone (strike it
off), so the list only shrinks.

Usage: check-include-loops.py [SOURCE_ROOT]   (default: the checkout this
script lives in). Prints each loop; exits 1 on a new loop or a stale entry.
check-include-loops.py --self-test: the check finds a loop planted in a
small tree of its own and passes the same tree without it.
"""
import os
import sys
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sourcetree  # noqa: E402


def node_of(path):
    return os.path.splitext(path)[0]


def self_test():
    import tempfile

    def run(files):
        with tempfile.TemporaryDirectory(prefix="include-loops-") as root:
            for name, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(root, name), "w", encoding="utf-8") as handle:
                    handle.write(text)
            return check(root)

    clean = {
        "lib/CItem.h": "#pragma once\nclass CList;\n",
        "lib/CItem.cpp": '#include "CItem.h"\n#include "IHost.h"\n',
        "lib/IHost.h": "#pragma once\n",
        "lib/CList.h": '#pragma once\n#include "IHost.h"\n',
        "lib/CList.cpp": '#include "CList.h"\n#include "CItem.h"\n',
        "other/CItem.h": "#pragma once\n",
        "other/User.cpp": '#include "lib/CList.h"\n#include <vector>\n',
    }
    looped = dict(clean)
    looped["lib/CItem.cpp"] = '#include "CItem.h"\n  #  include "CList.h"\n'
    ok = run(clean) == 0 and run(looped) == 1
    print("self-test " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    return check(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))


def check(root):
    files = set(sourcetree.tracked_files(root))
    graph = defaultdict(set)
    why = {}
    for f in files:
        graph[node_of(f)]
    for f, _, name, target in sourcetree.quoted_includes(root, files):
        if node_of(target) != node_of(f):
            graph[node_of(f)].add(node_of(target))
            why.setdefault((node_of(f), node_of(target)), f"{f} includes \"{name}\"")
    loops = sourcetree.knots(graph)
    known = read_known(os.path.join(root, "scripts", "include-loops-known.txt"))
    found = {", ".join(loop) for loop in loops}
    new_loops = [loop for loop in loops if ", ".join(loop) not in known]
    for loop in new_loops:
        print("Include loop between " + ", ".join(loop) + ":")
        members = set(loop)
        for a in loop:
            for b in sorted(graph[a] & members):
                print("  " + why[(a, b)])
    stale = sorted(known - found)
    for entry in stale:
        print(f"Listed in scripts/include-loops-known.txt but no longer a loop (strike it off): {entry}")
    if new_loops:
        print(f"{len(new_loops)} new include loop(s): break each with a forward declaration, a small interface "
              "header, or by moving the shared type to where both can include it.")
    if new_loops or stale:
        return 1
    print(f"No new include loop among {len(files)} files ({len(known)} known, not yet broken).")
    return 0


def read_known(path):
    if not os.path.exists(path):
        return set()
    with open(path, encoding="utf-8") as handle:
        return {line.strip() for line in handle if line.strip() and not line.startswith("#")}


if __name__ == "__main__":
    sys.exit(main())
