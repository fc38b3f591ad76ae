#!/usr/bin/env python3
"""Fails when the project's files include each other in a loop.

A class is its header and its source together (CEditList.h and
CEditList.cpp are one node): a loop is a chain of includes that leads from
one class back to itself, e.g. CA.cpp includes CB.h and CB.cpp includes CA.h.
Each quoted include is resolved as the compiler does for the tree's bare
names: a file beside the includer first, else the one file of that name (or
path ending) in the tree; where several share a name, the one nearest the
includer in the folder tree.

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
import re
import subprocess
import sys
from collections import defaultdict

EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def tracked_files(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files"], check=True, capture_output=True, text=True).stdout
        files = out.splitlines()
    except (OSError, subprocess.CalledProcessError):
        files = []
        for folder, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(".") and d != "build"]
            files += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(f for f in files if f.endswith(EXTENSIONS) and os.path.isfile(os.path.join(root, f)))


def common_depth(a, b):
    depth = 0
    for x, y in zip(a.split("/")[:-1], b.split("/")[:-1]):
        if x != y:
            break
        depth += 1
    return depth


def resolve(includer, name, files, by_name):
    beside = os.path.normpath(os.path.join(os.path.dirname(includer), name))
    if beside in files:
        return beside
    candidates = [f for f in by_name.get(os.path.basename(name), ()) if f == name or f.endswith("/" + name)]
    if not candidates:
        return None  # a third-party or generated header
    return max(candidates, key=lambda f: (common_depth(f, includer), f))


def node_of(path):
    return os.path.splitext(path)[0]


def find_loops(graph):
    """Strongly connected components of more than one node (Tarjan, iterative)."""
    index, low, on_stack, stack, loops = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for nxt in edges:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    loops.append(sorted(component))
    return loops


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
    files = set(tracked_files(root))
    by_name = defaultdict(list)
    for f in files:
        by_name[os.path.basename(f)].append(f)
    graph = defaultdict(set)
    why = {}
    for f in sorted(files):
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        graph[node_of(f)]
        for name in INCLUDE.findall(text):
            target = resolve(f, name, files, by_name)
            if target and node_of(target) != node_of(f):
                graph[node_of(f)].add(node_of(target))
                why.setdefault((node_of(f), node_of(target)), f"{f} includes \"{name}\"")
    loops = find_loops(graph)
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
