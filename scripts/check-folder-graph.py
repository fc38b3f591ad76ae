#!/usr/bin/env python3
"""Fails when the folders' includes disagree with the floors of the tree.

The floors and the client's order are read from docs/architecture.md (its
floor table, and in the client row the order of the client's folders and of
the window folders), so the page and the check cannot drift apart. Five
rules, the first three read from the quoted includes of the tree's
production files (the folders `tests`, `fuzz` and `tools` hold programs,
which may include anything, and are left out):

1. No arrow back up: a file includes only headers of its own floor or a
   lower one (the longest matching folder decides). A file in a folder no
   floor names fails too, so a new folder is placed before it is used.
2. No folder knot in the client: each folder of client/ (with every folder
   below it) is one node; the includes between them form no cycle.
3. The client's order: a client folder includes no folder of a higher rank
   (core and controls < model and export < services and devtree < the
   window folders < mainwindow < karvela; among the window folders their
   own order; a folder not named there is a window folder of the lowest
   window rank).
4. The link lines follow the same order: no client library's
   target_link_libraries (read from the CMake files) names a library of a
   client folder of a higher rank.
5. docs/folders.md names every production folder in the "folder" column of
   its tables (a row of a folder covers the folders below it; `a/{b,c}` names
   a/b and a/c), and every folder it names is in the tree.

Each quoted include is resolved as the compiler does for this tree
(scripts/sourcetree.py, shared with the other structure checks): a header
beside the includer first, else the path from the repository root (the one
include root); an include that names no file of the tree is a system,
third-party or generated header and is left out.

Usage: check-folder-graph.py [SOURCE_ROOT]   (default: the checkout this
script lives in). Prints every offending include line (file:line) and exits
1 when there is one.
check-folder-graph.py --self-test: the check finds a knot, an arrow back up,
an include against the client's order and one against the window folders'
order, a link against the order, a folder on no floor, a folder without a
row, a row without a folder and a page without the order, each planted in
a small tree of its own, and passes the same tree without them.
"""
import os
import re
import sys
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sourcetree  # noqa: E402

WINDOWS = "the window folders"


def table_rows(text, first_header):
    """The cells of the rows of the markdown table whose first header cell is first_header."""
    rows, inside = [], False
    for line in text.splitlines():
        if not line.startswith("|"):
            if inside:
                break
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if not inside:
            inside = cells[0] == first_header
            continue
        if set("".join(cells)) <= set("-: "):
            continue
        rows.append(cells)
    return rows


def named_folders(cell):
    """The folders a table cell names: its `quoted` spans outside parentheses (which name targets), before a
    "but" (which names what the row leaves to another), braces expanded (`a/{b,c}`: a/b, a/c), `a/*` as a."""
    cell = re.sub(r"\([^)]*\)", "", cell).split(" but ")[0]
    folders = []
    for span in re.findall(r"`([^`]+)`", cell):
        braces = re.match(r"^(.*)\{([^}]*)\}(.*)$", span)
        parts = [braces.group(1) + b + braces.group(3) for b in braces.group(2).split(",")] if braces else [span]
        folders += [part.strip().rstrip("*").rstrip("/") for part in parts]
    return folders


class Layout:
    """The floors and the client's order as docs/architecture.md states them.

    floors: [(name, [folders])] bottom up, from the floor table ("floor",
    "folders", "what"). ranks: the client's folders by rank, bottom up, the
    window folders one rank (None) among them; windows: the window folders
    by rank, bottom up. Both from the client row's "what": its two chains of
    `names` joined by "<" (the first with "the window folders" in it)."""

    def __init__(self, text):
        rows = table_rows(text, "floor")
        self.floors = [(cells[0], named_folders(cells[1])) for cells in rows if len(cells) >= 3]
        client = next((cells[2] for cells in rows if cells[0] == "client" and len(cells) >= 3), "")
        chains = []
        for clause in re.split(r"[.:]\s", client):
            if "<" in clause:
                chains.append([None if WINDOWS in group and "`" not in group else re.findall(r"`([^`]+)`", group)
                               for group in clause.split("<")])
        self.ranks = next((chain for chain in chains if None in chain), [])
        self.windows = next((chain for chain in chains if None not in chain), [])
        self.window_rank = self.ranks.index(None) if None in self.ranks else len(self.ranks)

    def problems(self):
        found = []
        if not self.floors:
            found.append("docs/architecture.md has no floor table (floor | folders | what)")
        if not self.ranks:
            found.append("docs/architecture.md names no client order (`core` < ... < the window folders < ...)")
        return found

    def floor_of(self, path):
        """(floor index, floor name) of a file, or None when no floor names its folder."""
        best = None
        for index, (name, folders) in enumerate(self.floors):
            for folder in folders:
                if path.startswith(folder + "/") and (best is None or len(folder) > best[0]):
                    best = (len(folder), index, name)
        return None if best is None else best[1:]

    def client_rank(self, folder):
        """(rank, window rank) of a client folder (client/<name>); a folder not named is a window folder of the
        lowest window rank."""
        name = folder.split("/")[1]
        for rank, names in enumerate(self.ranks):
            if names and name in names:
                return (rank, 0)
        for rank, names in enumerate(self.windows):
            if name in names:
                return (self.window_rank, rank)
        return (self.window_rank, 0)

    def rank_name(self, rank):
        if rank[0] == self.window_rank:
            return "window folders " + ", ".join(self.windows[rank[1]]) if self.windows else WINDOWS
        return " and ".join(self.ranks[rank[0]])

    def order_text(self):
        text = " < ".join(WINDOWS if names is None else ", ".join(names) for names in self.ranks)
        if self.windows:
            text += "; the window folders: " + " < ".join(", ".join(names) for names in self.windows)
        return text


def read_layout(root):
    path = os.path.join(root, "docs", "architecture.md")
    if not os.path.exists(path):
        return Layout("")
    with open(path, encoding="utf-8") as handle:
        return Layout(handle.read())


def client_folder(path):
    """The client folder a file belongs to (client/<name>), or None outside client/."""
    parts = path.split("/")
    return "/".join(parts[:2]) if parts[0] == "client" and len(parts) > 2 else None


def is_program(path):
    return sourcetree.is_program(path, sourcetree.TEST_FOLDERS)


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


def client_links(root, layout):
    """The client libraries' links against the client's order, read from the CMake files: (library, folder,
    linked library, its folder) of each link from a folder to one of a higher rank."""
    libraries = sourcetree.cmake_libraries(root)
    found = []
    for library, (folder, linked) in sorted(libraries.items()):
        source = client_folder(folder + "/x")
        if not source or is_program(folder + "/x"):
            continue
        for other in sorted(linked):
            target = client_folder(libraries[other][0] + "/x")
            if target and target != source and not is_program(libraries[other][0] + "/x") and \
                    layout.client_rank(target) > layout.client_rank(source):
                found.append((library, folder, other, libraries[other][0]))
    return found


def check(root):
    layout = read_layout(root)
    for problem in layout.problems():
        print(problem)
    if layout.problems():
        return 1
    files = set(sourcetree.tracked_files(root))
    failures = 0
    unplaced = sorted({os.path.dirname(f) for f in files if not is_program(f) and layout.floor_of(f) is None})
    for folder in unplaced:
        print(f"{folder}/ is on no floor: place it in the floor table of docs/architecture.md")
    failures += len(unplaced)
    documented_failures = check_documented(root, files)
    failures += documented_failures

    graph = defaultdict(set)
    lines = defaultdict(list)
    arrows_up = []
    out_of_order = []
    production = [f for f in files if not is_program(f)]
    for f, number, name, target in sourcetree.quoted_includes(root, files, production):
        source_floor, target_floor = layout.floor_of(f), layout.floor_of(target)
        if source_floor and target_floor and target_floor[0] > source_floor[0]:
            arrows_up.append(f"  {f}:{number} includes \"{name}\" ({source_floor[1]} -> {target_floor[1]})")
        source_folder, target_folder = client_folder(f), client_folder(target)
        if source_folder and target_folder and source_folder != target_folder:
            graph[source_folder].add(target_folder)
            graph[target_folder]
            lines[(source_folder, target_folder)].append(f"    {f}:{number} includes \"{name}\"")
            if layout.client_rank(target_folder) > layout.client_rank(source_folder):
                out_of_order.append(f"  {f}:{number} includes \"{name}\" "
                                    f"({layout.rank_name(layout.client_rank(source_folder))} -> "
                                    f"{layout.rank_name(layout.client_rank(target_folder))})")
    if arrows_up:
        print(f"{len(arrows_up)} include(s) back up a floor (a file includes only its own floor or lower):")
        print("\n".join(arrows_up))
        failures += len(arrows_up)

    if out_of_order:
        print(f"{len(out_of_order)} include(s) against the client's order ({layout.order_text()}):")
        print("\n".join(out_of_order))
        failures += len(out_of_order)

    links = client_links(root, layout)
    if links:
        print(f"{len(links)} link(s) against the client's order ({layout.order_text()}):")
        for library, folder, other, other_folder in links:
            print(f"  {folder}/CMakeLists.txt: {library} links {other} ({other_folder})")
        failures += len(links)

    for knot in sourcetree.knots(graph):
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
    print(f"No include back up a floor or against the client's order, no link against it, no folder knot in the "
          f"client, every folder in docs/folders.md ({len(files)} files).")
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
        "docs/architecture.md": "| floor | folders | what |\n|---|---|---|\n| ground | `base` (`zuq_win`) | x |\n"
        "| media | `media/{records}` | y |\n| services | `platform/{vidrane}` | z |\n"
        "| client | `client/*` but `client/karvela` | In this order: `core` < `services` < the window folders < "
        "`mainwindow`. The window folders, bottom up: `video`, `map` < `voice`. |\n"
        "| programs | `client/karvela` (`Karvela`) | |\n",
        "client/voice/widgets/CMakeLists.txt": "add_library(zuq_voice STATIC CPane.cpp)\n"
        "target_link_libraries(zuq_voice PUBLIC Zuq::video # a comment (zuq_services)\n  Qt6::Core)\n",
        "client/video/CMakeLists.txt": "add_library(zuq_video STATIC CCell.cpp)\nadd_library(Zuq::video ALIAS zuq_video)\n"
        "target_link_libraries(zuq_video PRIVATE zuq_services $<TARGET_NAME:x>)\n",
        "client/services/CMakeLists.txt": "add_library(zuq_services INTERFACE)\n",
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
    windows_reversed = dict(clean)
    windows_reversed["client/video/CCell.h"] = '#pragma once\n#include "client/voice/widgets/CPane.h"\n'
    windows_reversed["client/voice/widgets/CPane.cpp"] = '#include "CPane.h"\n'
    link_reversed = dict(clean)
    link_reversed["client/services/CMakeLists.txt"] = "add_library(zuq_services INTERFACE)\n" \
        "target_link_libraries(zuq_services INTERFACE zuq_voice)\n"
    no_order = dict(clean)
    no_order["docs/architecture.md"] = "| floor | folders | what |\n|---|---|---|\n| ground | `base` | x |\n"
    ok = run(clean) == 0 and run(knotted) == 1 and run(upwards) == 1 and run(reversed_order) == 1
    ok = ok and run(unplaced) == 1 and run(undocumented) == 1 and run(stale_row) == 1
    ok = ok and run(windows_reversed) == 1 and run(link_reversed) == 1 and run(no_order) == 1
    print("self-test " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    return check(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))


if __name__ == "__main__":
    sys.exit(main())
