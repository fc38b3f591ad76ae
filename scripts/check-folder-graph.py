#!/usr/bin/env python3
"""Fails when the folders' includes disagree with the floors of the tree.

Four rules, the first three read from the quoted includes of the tree's production files
(the folders `tests`, `fuzz` and `tools` hold programs, which may include
anything, and are left out):

1. No arrow back up: a file includes only headers of its own floor or a
   lower one. The floors, bottom up, are those of docs/architecture.md:
   ground, wire, media, services, libraries, client, programs (FLOORS
   below; the longest matching folder decides). A file in a folder no floor
   names fails too, so a new folder is placed before it is used.
2. No folder knot in the client: each folder of client/ (with every folder
   below it) is one node; the includes between them form no cycle.
3. The client's order: a client folder includes no folder of a higher rank
   (CLIENT_RANKS: core and controls < model and export < services and
   devtree < session < the window folders < mainwindow < karvela; a folder not named
   there is a window folder).
4. docs/folders.md names every production folder in the "folder" column of
   its tables (a row of a folder covers the folders below it; `a/{b,c}` names
   a/b and a/c), and every folder it names is in the tree.

Each quoted include is resolved as the compiler does for this tree: a
header beside the includer first, else the path from the repository root
(the one include root); an include that names no file of the tree is a
system, third-party or generated header and is left out.

Usage: check-folder-graph.py [SOURCE_ROOT]   (default: the checkout this
script lives in). Prints every offending include line (file:line) and exits
1 when there is one.
check-folder-graph.py --self-test: the check finds a knot, an arrow back up,
an include against the client's order, a folder on no floor, a folder
without a row and a row without a folder, each planted in a small tree of
its own, and passes the same tree without them.
"""
import os
import re
import subprocess
import sys
from collections import defaultdict

EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
PROGRAM_FOLDERS = {"tests", "fuzz", "tools"}

# Bottom up; a folder's floor is that of the longest prefix listed.
FLOORS = [
    ("ground", ["base", "common"]),
    ("wire", ["protocol", "net"]),
    ("media", ["media"]),
    ("services", ["platform", "mapcanvas"]),
    ("libraries", ["serverclient", "recording", "player", "decoder", "termparam", "maplib"]),
    ("client", ["client"]),
    ("programs", ["client/karvela", "converter", "simserver", "bench", "testsupport", "termparam/host"]),
]

# The client's folders by rank, bottom up; any other client folder is a
# window folder (rank WINDOWS).
CLIENT_RANKS = [["core", "controls"], ["model", "export"], ["services", "devtree"], ["session"], [], ["mainwindow"],
                ["karvela"]]
WINDOWS = 4


def client_rank(folder):
    name = folder.split("/")[1]
    for rank, names in enumerate(CLIENT_RANKS):
        if name in names:
            return rank
    return WINDOWS


def rank_name(rank):
    return "window folders" if rank == WINDOWS else " and ".join(CLIENT_RANKS[rank])


def floor_of(path):
    """(floor index, floor name) of a file, or None when no floor names its folder."""
    best = None
    for index, (name, folders) in enumerate(FLOORS):
        for folder in folders:
            if path.startswith(folder + "/") and (best is None or len(folder) > best[0]):
                best = (len(folder), index, name)
    return None if best is None else best[1:]


def client_folder(path):
    """The client folder a file belongs to (client/<name>), or None outside client/."""
    parts = path.split("/")
    return "/".join(parts[:2]) if parts[0] == "client" and len(parts) > 2 else None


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


def is_program(path):
    return any(part in PROGRAM_FOLDERS for part in path.split("/")[:-1])


def resolve(includer, name, files):
    beside = os.path.normpath(os.path.join(os.path.dirname(includer), name))
    if beside in files:
        return beside
    rooted = os.path.normpath(name)
    return rooted if rooted in files else None


def includes(root, files):
    """Every quoted include of a production file that names a file of the tree: (file, line, name, target)."""
    for f in sorted(files):
        if is_program(f):
            continue
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as handle:
            for number, line in enumerate(handle, 1):
                match = INCLUDE.match(line)
                target = match and resolve(f, match.group(1), files)
                if target:
                    yield f, number, match.group(1), target


def knots(graph):
    """Strongly connected components of more than one node (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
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
                    found.append(sorted(component))
    return sorted(found)


def documented_folders(text):
    """The folders named in the "folder" column of the tables of a markdown text."""
    named = set()
    column = None
    for line in text.splitlines():
        if not line.startswith("|"):
            column = None
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if column is None:
            column = cells.index("folder") if "folder" in cells else -1
            continue
        if column < 0 or column >= len(cells) or set(cells[column]) <= set("-: "):
            continue
        for span in re.findall(r"`([^`]+)`", cells[column]):
            braces = re.match(r"^(.*)\{([^}]*)\}(.*)$", span)
            parts = [braces.group(1) + b + braces.group(3) for b in braces.group(2).split(",")] if braces else [span]
            named.update(part.strip().rstrip("/") for part in parts)
    return named


def check_documented(root, files):
    path = os.path.join(root, "docs", "folders.md")
    if not os.path.exists(path):
        return 0
    with open(path, encoding="utf-8") as handle:
        named = documented_folders(handle.read())
    folders = {os.path.dirname(f) for f in files if not is_program(f)}
    failures = 0
    for folder in sorted(folders):
        parts = folder.split("/")
        if not any("/".join(parts[:n]) in named for n in range(1, len(parts) + 1)):
            print(f"{folder}/ has no row in docs/folders.md")
            failures += 1
    for folder in sorted(named):
        if "/" in folder or "." not in folder:
            if not os.path.isdir(os.path.join(root, folder)):
                print(f"docs/folders.md names {folder}/, which is not in the tree")
                failures += 1
    return failures


def check(root):
    files = set(tracked_files(root))
    failures = 0
    unplaced = sorted({os.path.dirname(f) for f in files if not is_program(f) and floor_of(f) is None})
    for folder in unplaced:
        print(f"{folder}/ is on no floor: place it in FLOORS of scripts/check-folder-graph.py and in docs/architecture.md")
    failures += len(unplaced)
    documented_failures = check_documented(root, files)
    failures += documented_failures

    graph = defaultdict(set)
    lines = defaultdict(list)
    arrows_up = []
    out_of_order = []
    for f, number, name, target in includes(root, files):
        source_floor, target_floor = floor_of(f), floor_of(target)
        if source_floor and target_floor and target_floor[0] > source_floor[0]:
            arrows_up.append(f"  {f}:{number} includes \"{name}\" ({source_floor[1]} -> {target_floor[1]})")
        source_folder, target_folder = client_folder(f), client_folder(target)
        if source_folder and target_folder and source_folder != target_folder:
            graph[source_folder].add(target_folder)
            graph[target_folder]
            lines[(source_folder, target_folder)].append(f"    {f}:{number} includes \"{name}\"")
            if client_rank(target_folder) > client_rank(source_folder):
                out_of_order.append(f"  {f}:{number} includes \"{name}\" ({rank_name(client_rank(source_folder))} -> "
                                    f"{rank_name(client_rank(target_folder))})")
    if arrows_up:
        print(f"{len(arrows_up)} include(s) back up a floor (a file includes only its own floor or lower):")
        print("\n".join(arrows_up))
        failures += len(arrows_up)

    if out_of_order:
        print(f"{len(out_of_order)} include(s) against the client's order (core, controls < model, export < services, "
              "devtree < session < window folders < mainwindow < karvela):")
        print("\n".join(out_of_order))
        failures += len(out_of_order)

    for knot in knots(graph):
        print("Folder knot in the client between " + ", ".join(knot) + ":")
        members = set(knot)
        for a in knot:
            for b in sorted(graph[a] & members):
                print(f"  {a} -> {b}:")
                print("\n".join(lines[(a, b)]))
        failures += 1
    if failures > len(unplaced) + documented_failures:
        print("Move the shared piece down to where both sides may include it (an interface to client/services, "
              "a small helper to client/controls or client/core, a reader to media/), or place the new folder.")
    if failures:
        return 1
    print(f"No include back up a floor or against the client's order, no folder knot in the client, every folder "
          f"in docs/folders.md ({len(files)} files).")
    return 0


def self_test():
    import tempfile

    def run(files):
        with tempfile.TemporaryDirectory(prefix="folder-graph-") as root:
            for name, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(root, name), "w", encoding="utf-8") as handle:
                    handle.write(text)
            return check(root)

    clean = {
        "base/WinTypes.h": "#pragma once\n",
        "media/records/Reader.h": '#pragma once\n#include "base/WinTypes.h"\n#include <vector>\n',
        "platform/vidrane/Front.cpp": '#include "media/records/Reader.h"\n',
        "client/services/IHost.h": '#pragma once\n#include "Missing.h"\n',
        "client/video/CCell.cpp": '#include "client/services/IHost.h"\n',
        "client/voice/widgets/CPane.cpp": '#include "client/video/CCell.h"\n#include "CPane.h"\n',
        "client/voice/widgets/CPane.h": "#pragma once\n",
        "client/video/CCell.h": "#pragma once\n",
        "client/video/tests/CCellTest.cpp": '#include "client/voice/widgets/CPane.h"\n',
        "media/records/tests/ReaderTest.cpp": '#include "client/video/CCell.h"\n',
        "docs/folders.md": "| floor | folder | what |\n|---|---|---|\n| ground | `base`, `media/records` | x |\n"
        "| services | `platform/{vidrane}` | y |\n| client | `client/{services,video,voice}` | z |\n",
    }
    knotted = dict(clean)
    knotted["client/video/CCell.cpp"] = '#include "client/services/IHost.h"\n  #  include "client/voice/widgets/CPane.h"\n'
    upwards = dict(clean)
    upwards["media/records/Reader.h"] = '#pragma once\n#include "platform/vidrane/Front.h"\n'
    upwards["platform/vidrane/Front.h"] = "#pragma once\n"
    reversed_order = dict(clean)
    reversed_order["client/services/IHost.h"] = '#pragma once\n#include "client/mainwindow/CMain.h"\n'
    reversed_order["client/mainwindow/CMain.h"] = "#pragma once\n"
    undocumented = dict(clean)
    undocumented["client/map/CMap.cpp"] = '#include "client/services/IHost.h"\n'
    stale_row = dict(clean)
    stale_row["docs/folders.md"] = clean["docs/folders.md"] + "| ground | `platform/ondemand` | gone |\n"
    unplaced = dict(clean)
    unplaced["newfolder/Thing.cpp"] = '#include "base/WinTypes.h"\n'
    ok = run(clean) == 0 and run(knotted) == 1 and run(upwards) == 1 and run(reversed_order) == 1
    ok = ok and run(unplaced) == 1 and run(undocumented) == 1 and run(stale_row) == 1
    print("self-test " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    return check(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))


if __name__ == "__main__":
    sys.exit(main())
