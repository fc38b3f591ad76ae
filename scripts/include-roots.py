#!/usr/bin/env python3
"""Makes every include of the tree name its header's folder.

The convention (docs/folders.md): the repository root is the one include
root of every library and program. A quoted include of a file of the tree
is that file's path from the root ("base/WinTypes.h",
"media/audio/G726Codec.h", "client/core/format/TextFormat.h"), a header
beside the includer included; system and third-party headers (<...>) and
generated files (Qt's moc output, files CMake writes into the build tree)
keep their spelling. In CMake, a library's in-tree include folders become
the one root, PUBLIC (INTERFACE for an interface library) so its users get
it too; a program or test drops its in-tree folders (it gets the root from
what it links, or PRIVATE when it links nothing that gives it).

What it does, deriving everything from the tree it runs on:
1. Configures the tree into a temporary folder (every target: widgets,
   tests, benchmarks) and reads each target's sources and include folders
   through CMake's file API, and the fuzz builds' lists of sources and
   include folders (cmake/ZuqFuzz.cmake writes them).
2. Resolves every quoted include of every translation unit, and of every
   header it reaches, as the compiler does: the includer's folder first,
   then the target's include folders in order. Where two files share a name
   the target's folders decide; an include that resolves to two different
   files in two targets stops the run (nothing is written). Files in no
   target are resolved by name: beside the includer, else the one file of
   that path ending, else the nearest in the folder tree (reported).
3. Rewrites the includes and the CMake commands (target_include_directories,
   include_directories, the BASE_DIRS of header file sets and the INCLUDES
   of the fuzz targets).
4. Configures the rewritten tree again and checks that every include of
   every target resolves to the same file as before, and that no in-tree
   include folder other than the root is left.

Idempotent: a second run changes nothing. Run it when nobody else edits
the tree, then build everything and run the tests.

Usage: scripts/include-roots.py [--root DIR] [--check] [--no-verify]
                                [--cmake-arg ARG ...] [--keep-build]
  --check      write nothing; list what would change, exit 1 if anything
  --no-verify  skip step 4
Exit status: 0 done (or nothing to do), 1 --check found changes, 2 refused
(conflicting includes, verification failed, configure failed).
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sourcetree  # noqa: E402

SOURCE_EXTENSIONS = (".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".c", ".cc", ".cpp", ".cxx")
INCLUDE_LINE = re.compile(r'^(\s*#\s*include\s*)"([^"\n]+)"', re.MULTILINE)
ROOT_VARIABLE_NAMES = ("CMAKE_SOURCE_DIR", "PROJECT_SOURCE_DIR")
CURRENT_DIR_VARIABLES = ("CMAKE_CURRENT_SOURCE_DIR", "CMAKE_CURRENT_LIST_DIR")
VISIBILITY = ("PUBLIC", "PRIVATE", "INTERFACE")


def log(message):
    print(message, flush=True)


# ---- The tree --------------------------------------------------------------


def tree_files(root):
    """Tracked files and untracked ones git does not ignore, that exist (the structure checks' walker)."""
    return sourcetree.tracked_files(root, extensions=None, untracked=True)


def read_text(path):
    # Bytes that are not UTF-8 (legacy texts) and line ends stay as they are.
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as handle:
        return handle.read()


def write_text(path, text):
    with open(path, "w", encoding="utf-8", errors="surrogateescape", newline="") as handle:
        handle.write(text)


def is_source(path):
    return path.endswith(SOURCE_EXTENSIONS)


def cmake_files(files):
    return [f for f in files if os.path.basename(f) == "CMakeLists.txt" or f.endswith(".cmake")]


# ---- Reading what CMake knows ----------------------------------------------


class Context:
    """One way a translation unit is compiled: its include folders, in order
    (absolute paths)."""

    def __init__(self, name, dirs):
        self.name = name
        self.dirs = tuple(dirs)


def configure(root, build, extra_args):
    query = os.path.join(build, ".cmake", "api", "v1", "query", "codemodel-v2")
    os.makedirs(os.path.dirname(query), exist_ok=True)
    open(query, "w").close()
    command = ["cmake", "-S", root, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
               "-DCMAKE_UNITY_BUILD=OFF", "-DZUQ_WIDGETS=ON", "-DZUQ_BUILD_TESTS=ON", "-DZUQ_BUILD_BENCH=ON"]
    command += extra_args
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout[-4000:] + result.stderr[-4000:])
        raise SystemExit("include-roots: configuring the tree failed (" + " ".join(command) + ")")


def read_codemodel(root, build):
    """(targets, units): targets maps a name to its type and CMake folder;
    units lists (source path relative to root, Context) for every compiled
    source of the tree."""
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    index = sorted(f for f in os.listdir(reply) if f.startswith("index-"))[-1]
    with open(os.path.join(reply, index), encoding="utf-8") as handle:
        index_data = json.load(handle)
    codemodel_file = index_data["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, codemodel_file), encoding="utf-8") as handle:
        codemodel = json.load(handle)
    source_root = codemodel["paths"]["source"]
    targets, units = {}, []
    for entry in codemodel["configurations"][0]["targets"]:
        with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as handle:
            target = json.load(handle)
        name = target["name"]
        targets[name] = {"type": target["type"], "folder": target["paths"]["source"]}
        sources = target.get("sources", [])
        for group in target.get("compileGroups", []):
            if group.get("language") not in ("C", "CXX"):
                continue
            plain = [i["path"] for i in group.get("includes", []) if not i.get("isSystem")]
            system = [i["path"] for i in group.get("includes", []) if i.get("isSystem")]
            context = Context(name, plain + system)
            for source_index in group.get("sourceIndexes", []):
                path = sources[source_index]["path"]
                absolute = path if os.path.isabs(path) else os.path.join(source_root, path)
                units.append((absolute, context))
    # The fuzz builds outside CMake's targets: a folder of lists each.
    for folder, dirs, names in os.walk(build):
        if "sources.txt" in names and "includes.txt" in names:
            with open(os.path.join(folder, "sources.txt"), encoding="utf-8") as handle:
                sources = [line.strip() for line in handle if line.strip()]
            with open(os.path.join(folder, "includes.txt"), encoding="utf-8") as handle:
                include_dirs = [line.strip() for line in handle if line.strip()]
            flat = []
            for item in include_dirs:
                flat += [part for part in item.split(";") if part]
            context = Context(os.path.basename(folder), flat)
            for source in sources:
                units.append((source, context))
    return targets, units


# ---- Resolving includes ----------------------------------------------------


class Resolver:
    def __init__(self, root, files):
        self.root = os.path.realpath(root)
        self.files = set(files)
        self.by_name = defaultdict(list)
        for f in files:
            self.by_name[os.path.basename(f)].append(f)
        self.texts = {}
        self.exists_cache = {}
        # (includer, written name) -> {resolved tree path or None}
        self.seen = defaultdict(set)
        self.reached = set()

    def relative(self, absolute):
        """The tree path of an absolute path, or None outside the tree."""
        absolute = os.path.normpath(absolute)
        if absolute == self.root or not absolute.startswith(self.root + os.sep):
            return None
        return absolute[len(self.root) + 1:]

    def includes_of(self, path):
        if path not in self.texts:
            self.texts[path] = read_text(os.path.join(self.root, path))
        return [m.group(2) for m in INCLUDE_LINE.finditer(self.texts[path])]

    def exists_outside(self, absolute):
        if absolute not in self.exists_cache:
            self.exists_cache[absolute] = os.path.isfile(absolute)
        return self.exists_cache[absolute]

    def resolve_in(self, includer, name, dirs):
        """As the compiler: the includer's folder, then the context's folders.
        A tree path; "" for a file outside the tree; None when not found."""
        for folder in (os.path.join(self.root, os.path.dirname(includer)),) + dirs:
            candidate = os.path.normpath(os.path.join(folder, name))
            tree_path = self.relative(candidate)
            if tree_path is not None and tree_path in self.files:
                return tree_path
            if self.exists_outside(candidate):  # generated, system or third-party
                return ""
        return None

    def walk(self, units):
        memo = set()
        dirs_ids = {}
        answers = {}
        for source, context in units:
            start = self.relative(os.path.realpath(source))
            if start is None or start not in self.files:
                continue  # generated (moc) or outside the tree
            key = dirs_ids.setdefault(context.dirs, len(dirs_ids))
            stack = [start]
            while stack:
                path = stack.pop()
                if (path, key) in memo:
                    continue
                memo.add((path, key))
                self.reached.add(path)
                for name in self.includes_of(path):
                    question = (os.path.dirname(path), name, key)
                    if question not in answers:
                        answers[question] = self.resolve_in(path, name, context.dirs)
                    target = answers[question]
                    self.seen[(path, name)].add(target)
                    if target:
                        stack.append(target)

    def guess(self, includer, name):
        """For a file no target compiles: beside it, else the one tree file of
        that path ending, else the nearest in the folder tree. (path, note)."""
        found = sourcetree.resolve(includer, name, self.files)
        if found:
            return found, None
        candidates = [f for f in self.by_name.get(os.path.basename(name), ()) if f.endswith("/" + name)]
        if not candidates:
            return None, None
        if len(candidates) == 1:
            return candidates[0], None

        def depth(f):
            n = 0
            for a, b in zip(f.split("/")[:-1], includer.split("/")[:-1]):
                if a != b:
                    break
                n += 1
            return n

        ranked = sorted(candidates, key=depth, reverse=True)
        if depth(ranked[0]) == depth(ranked[1]):
            return None, f"{includer}: \"{name}\" could be {', '.join(candidates)}: left as it is"
        return ranked[0], f"{includer}: \"{name}\" taken as {ranked[0]} (nearest of {', '.join(candidates)})"


def plan_includes(root, files, resolver):
    """{path: new text} for every source whose includes change; conflicts and
    notes."""
    changes, conflicts, notes = {}, [], []
    for path in files:
        if not is_source(path):
            continue
        text = None
        edits = {}
        names = resolver.includes_of(path)
        for name in dict.fromkeys(names):
            found = {t for t in resolver.seen.get((path, name), set()) if t is not None}
            if len(found) > 1:
                conflicts.append(f"{path}: \"{name}\" resolves to {' and '.join(sorted(t or '(outside)' for t in found))}"
                                 " in different targets")
                continue
            if found:
                target = found.pop()
                if target == "":
                    continue  # outside the tree: system, third-party or generated
            else:
                target, note = resolver.guess(path, name)
                if note:
                    notes.append(note)
                if not target:
                    continue
            if target != name:
                edits[name] = target
        if edits:
            text = resolver.texts[path]

            def replace(match):
                name = match.group(2)
                return f'{match.group(1)}"{edits.get(name, name)}"'

            changes[path] = INCLUDE_LINE.sub(replace, text)
    return changes, conflicts, notes


# ---- CMake -----------------------------------------------------------------

TOKEN = re.compile(r'"(?:[^"\\]|\\.)*"|\[(=*)\[.*?\]\1\]|#[^\n]*|[^\s()#"]+|[()]', re.DOTALL)


class Command:
    def __init__(self, name, start, end, args, open_paren):
        self.name = name
        self.start = start  # offset of the command's name
        self.end = end  # offset just past its closing parenthesis
        self.args = args  # [(text, start, end)] without comments
        self.open_paren = open_paren


def parse_commands(text):
    commands = []
    position = 0
    pattern = re.compile(r"^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]*\(", re.MULTILINE)
    while True:
        match = pattern.search(text, position)
        if not match:
            break
        # Skip matches inside a comment line.
        line_start = text.rfind("\n", 0, match.start()) + 1
        if "#" in text[line_start:match.start(1)]:
            position = match.end()
            continue
        depth = 1
        args = []
        cursor = match.end()
        while depth and cursor < len(text):
            token = TOKEN.search(text, cursor)
            if not token:
                break
            value = token.group(0)
            cursor = token.end()
            if value == "(":
                depth += 1
            elif value == ")":
                depth -= 1
            elif not value.startswith("#"):
                args.append((value, token.start(), token.end()))
        commands.append(Command(match.group(1), match.start(1), cursor, args, match.end() - 1))
        position = cursor
    return commands


def in_tree_variables(texts):
    """Variables set to a folder of the source tree anywhere in the CMake
    files: set(NAME ${CMAKE_CURRENT_SOURCE_DIR}/fuzz) or
    get_target_property(NAME target SOURCE_DIR)."""
    names = set()
    changed = True
    while changed:
        changed = False
        for text in texts:
            for command in parse_commands(text):
                lowered = command.name.lower()
                values = [a[0] for a in command.args]
                if lowered == "set" and len(values) == 2 and values[1].strip('"').startswith("${") \
                        and is_in_tree_path(values[1], names):
                    name = values[0]
                elif lowered == "get_target_property" and len(values) == 3 and values[2] == "SOURCE_DIR":
                    name = values[0]
                else:
                    continue
                if name not in names:
                    names.add(name)
                    changed = True
    return names


def is_in_tree_path(value, variables):
    value = value.strip('"')
    if not value or "$<" in value:
        return False
    match = re.match(r"^\$\{([A-Za-z0-9_]+)\}", value)
    if match:
        name = match.group(1)
        return name in ROOT_VARIABLE_NAMES or name in CURRENT_DIR_VARIABLES or name.endswith("_SOURCE_DIR") \
            or name in variables
    if value.startswith("$") or os.path.isabs(value):
        return False
    return True  # relative to the current source folder


def root_token(texts_by_file):
    nested = [f for f, text in texts_by_file.items()
              if os.path.dirname(f) and any(c.name.lower() == "project" for c in parse_commands(text))]
    return "${CMAKE_SOURCE_DIR}" if nested else "${PROJECT_SOURCE_DIR}"


FLAGS = ("SYSTEM", "BEFORE", "AFTER")


def split_include_args(args, variables):
    """[visibility, [kept values], [in-tree values]] sections of a
    target_include_directories' arguments after the target."""
    sections, current = [], None
    for value, _, _ in args:
        if value in FLAGS:
            continue
        if value in VISIBILITY or current is None:
            current = [value if value in VISIBILITY else "", [], []]
            sections.append(current)
            if value in VISIBILITY:
                continue
        (current[2] if is_in_tree_path(value, variables) else current[1]).append(value)
    return sections


def plan_root_visibility(cmake_texts, targets, variables, root):
    """Which target keeps the root, with which visibility, in which command:
    {target: (file, command start, visibility or None)}. A library keeps it
    PUBLIC (INTERFACE for an interface library; PRIVATE where every folder
    it named was private) in its first command; a program or test keeps it
    only where it names nothing but the root already."""
    plan = {}
    for f in sorted(cmake_texts):
        for command in parse_commands(cmake_texts[f]):
            if command.name.lower() != "target_include_directories" or not command.args:
                continue
            target = command.args[0][0]
            in_tree = [(s[0], v) for s in split_include_args(command.args[1:], variables) for v in s[2]]
            if not in_tree:
                continue
            kind = targets.get(target, {}).get("type", "STATIC_LIBRARY")
            if kind == "EXECUTABLE":
                wanted = "PRIVATE" if all(v == root for _, v in in_tree) else None
            elif kind == "INTERFACE_LIBRARY":
                wanted = "INTERFACE"
            else:
                wanted = {vis or "PUBLIC" for vis, _ in in_tree}
            if target not in plan:
                plan[target] = [f, command.start, wanted]
            elif isinstance(wanted, set) and isinstance(plan[target][2], set):
                plan[target][2] |= wanted
            elif wanted is not None:
                plan[target][2] = wanted
    for target, where in plan.items():
        if isinstance(where[2], set):
            # Seen by the library itself and by its users: PUBLIC; by its
            # users only: INTERFACE; by itself only: PRIVATE.
            used = where[2]
            if "PUBLIC" in used or used == {"PRIVATE", "INTERFACE"}:
                where[2] = "PUBLIC"
            else:
                where[2] = used.pop()
    return plan


def rewrite_cmake(path, text, plan, variables, root):
    """The text with every in-tree include folder made the root (once a
    target); the list of what changed."""
    edits = []  # (start, end, replacement)
    said = []
    for command in parse_commands(text):
        lowered = command.name.lower()
        if lowered == "target_include_directories" and command.args:
            target = command.args[0][0]
            sections = split_include_args(command.args[1:], variables)
            if not any(s[2] for s in sections):
                continue
            where = plan.get(target)
            parts = [a[0] for a in command.args[1:] if a[0] in FLAGS]
            if where and where[0] == path and where[1] == command.start and where[2]:
                parts.append(where[2] + " " + root)
            for visibility, kept, _ in sections:
                if kept:
                    parts.append(((visibility + " ") if visibility else "") + " ".join(kept))
            new = " ".join(parts)
            old = " ".join(a[0] for a in command.args[1:])
            if new == old:
                continue
            if not new:
                edits.append(drop_command(text, command))
                said.append(f"target_include_directories({target} {old}) dropped: the root comes with what it links")
            else:
                edits.append((command.args[0][2], command.end - 1, " " + new))
                said.append(f"target_include_directories({target} {new})")
        elif lowered == "include_directories":
            sections = split_include_args(command.args, variables)
            values = [v for s in sections for v in s[2]]
            if not values or values == [root]:
                continue
            kept = [v for s in sections for v in s[1]]
            new = " ".join([root] + kept)
            edits.append((command.open_paren + 1, command.end - 1, new))
            said.append(f"include_directories({new})")
        else:
            for keyword in ("BASE_DIRS", "INCLUDES"):
                edit = rewrite_section(command, keyword, variables, root)
                if edit:
                    edits.append(edit)
                    said.append(f"{command.name}(... {keyword} {edit[2].strip()} ...)")
    for start, end, replacement in sorted(edits, reverse=True):
        text = text[:start] + replacement + text[end:]
    return text, said


def rewrite_section(command, keyword, variables, root):
    """In a command with KEYWORD a b c OTHER ...: the in-tree folders of the
    section become the root, once."""
    args = command.args
    for i, (value, _, _) in enumerate(args):
        if value != keyword:
            continue
        j = i + 1
        while j < len(args) and not re.fullmatch(r"[A-Z][A-Z0-9_]+", args[j][0]):
            j += 1
        section = args[i + 1:j]
        if not section:
            return None
        values = [v for v, _, _ in section]
        if not any(is_in_tree_path(v, variables) and v != root for v in values):
            return None
        kept = [root] + [v for v in values if not is_in_tree_path(v, variables)]
        return (section[0][1], section[-1][2], " ".join(kept))
    return None


def drop_command(text, command):
    """The edit removing a command's lines, with the comment directly above
    it when a blank line or the end of a block follows the command."""
    start = text.rfind("\n", 0, command.start) + 1
    end = text.find("\n", command.end)
    end = len(text) if end < 0 else end + 1
    following = text[end:].split("\n", 1)[0].strip()
    lines_before = text[:start].split("\n")[:-1]
    comment = []
    while lines_before and lines_before[-1].strip().startswith("#"):
        comment.insert(0, lines_before.pop())
    # The comment goes with the command when it stands alone above it, or
    # when it speaks of headers or include folders.
    alone = following == "" or following.startswith("#") or \
        following.lower().startswith(("endif", "else", "endfunction", "endforeach"))
    about_includes = re.search(r"\.h\b|\binclude|\bheader", "\n".join(comment), re.IGNORECASE)
    if comment and (alone or about_includes):
        start = len("\n".join(lines_before)) + (1 if lines_before else 0)
    elif comment:
        log(f"  kept the comment above a dropped command (check it still fits): {comment[0].strip()}")
    return (start, end, "")


def add_root_where_missing(root_dir, files, targets_missing, root):
    """Adds target_include_directories(T PRIVATE root) after the command that
    makes each target (add_executable, add_library or a function whose first
    argument is the target). Returns the files changed and their texts."""
    changed = {}
    for target in sorted(targets_missing):
        placed = False
        for f in cmake_files(files):
            text = changed.get(f) or read_text(os.path.join(root_dir, f))
            for command in parse_commands(text):
                if command.args and command.args[0][0] == target and (
                        command.name.lower() in ("add_executable", "add_library") or command.name.startswith("zuq_add")):
                    line_end = text.find("\n", command.end)
                    line_end = len(text) if line_end < 0 else line_end + 1
                    indent = re.match(r"[ \t]*", text[text.rfind("\n", 0, command.start) + 1:]).group(0)
                    text = text[:line_end] + f"{indent}target_include_directories({target} PRIVATE {root})\n" + text[line_end:]
                    changed[f] = text
                    placed = True
                    break
            if placed:
                break
        if not placed:
            log(f"  could not find where {target} is made: give it the root by hand")
    return changed


# ---- The run ---------------------------------------------------------------


def analyse(root, build, extra_args):
    files = tree_files(root)
    started = time.monotonic()
    configure(root, build, extra_args)
    targets, units = read_codemodel(root, build)
    log(f"configured: {len(targets)} targets, {len(units)} compiled sources ({time.monotonic() - started:.0f} s)")
    resolver = Resolver(root, files)
    resolver.walk(units)
    return files, targets, units, resolver


SELF_TEST_TREE = {
    "CMakeLists.txt": "cmake_minimum_required(VERSION 3.20)\nproject(T CXX)\n"
                      "add_subdirectory(alpha)\nadd_subdirectory(beta)\nadd_subdirectory(app)\n",
    "alpha/CMakeLists.txt": "add_library(alpha STATIC Util.h Util.cpp sub/Deep.h)\n"
                            "target_include_directories(alpha PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}\n"
                            "  ${CMAKE_CURRENT_SOURCE_DIR}/sub)\n",
    "alpha/Util.h": '#pragma once\n#include "Deep.h"\ninline int AlphaUtil() { return AlphaDeep() + 1; }\n',
    "alpha/sub/Deep.h": "#pragma once\ninline int AlphaDeep() { return 1; }\n",
    "alpha/Util.cpp": '#include "Util.h"\r\n#include <vector>\r\nint AlphaValue() { return AlphaUtil(); }\r\n',
    "beta/CMakeLists.txt": "add_library(beta STATIC Util.h Util.cpp)\n"
                           "target_include_directories(beta PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})\n",
    "beta/Util.h": "#pragma once\ninline int BetaUtil() { return 2; }\n",
    "beta/Util.cpp": '#include "Util.h"\nint BetaValue() { return BetaUtil(); }\n',
    "app/CMakeLists.txt": "add_executable(app main.cpp)\n"
                          "# The alpha headers.\n"
                          "target_include_directories(app PRIVATE ${CMAKE_SOURCE_DIR}/alpha)\n\n"
                          "target_link_libraries(app PRIVATE alpha)\n",
    "app/main.cpp": '#include "Util.h"\n#  include "Local.h"\nint main() { return AlphaUtil() - 2 + LocalValue(); }\n',
    "app/Local.h": "#pragma once\ninline int LocalValue() { return 0; }\n",
    "loose/Tool.cpp": '#include "Deep.h" // by name: in no target\n',
}

SELF_TEST_EXPECTED = {
    "alpha/Util.h": '#include "alpha/sub/Deep.h"',
    "alpha/Util.cpp": '#include "alpha/Util.h"\r\n',
    "beta/Util.cpp": '#include "beta/Util.h"',
    "app/main.cpp": '#include "alpha/Util.h"\n#  include "app/Local.h"',
    "loose/Tool.cpp": '#include "alpha/sub/Deep.h" // by name',
    "alpha/CMakeLists.txt": "target_include_directories(alpha PUBLIC ${PROJECT_SOURCE_DIR})\n",
    "beta/CMakeLists.txt": "target_include_directories(beta PUBLIC ${PROJECT_SOURCE_DIR})\n",
    "app/CMakeLists.txt": "add_executable(app main.cpp)\n\ntarget_link_libraries(app PRIVATE alpha)\n",
}


def self_test():
    """Rewrites a small tree with two headers of one name, builds it, runs
    again (nothing to do), and refuses a header that means two files."""
    failures = []

    def make(root, tree):
        for name, text in tree.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            write_text(os.path.join(root, name), text)
        subprocess.run(["git", "init", "-q", root], check=True)

    def call(root, *args):
        return subprocess.run([sys.executable, os.path.abspath(__file__), "--root", root] + list(args),
                              capture_output=True, text=True)

    with tempfile.TemporaryDirectory(prefix="include-roots-test-") as root:
        make(root, SELF_TEST_TREE)
        result = call(root)
        if result.returncode != 0:
            failures.append("the rewrite failed:\n" + result.stdout + result.stderr)
        for name, expected in SELF_TEST_EXPECTED.items():
            if expected not in read_text(os.path.join(root, name)):
                failures.append(f"{name} lacks {expected!r}:\n{read_text(os.path.join(root, name))}")
        build = os.path.join(root, "build")
        steps = [["cmake", "-S", root, "-B", build, "-G", "Ninja"], ["cmake", "--build", build]]
        for step in steps:
            done = subprocess.run(step, capture_output=True, text=True)
            if done.returncode != 0:
                failures.append("the rewritten tree does not build:\n" + done.stdout[-3000:] + done.stderr[-3000:])
                break
        shutil.rmtree(build, ignore_errors=True)
        again = call(root, "--check")
        if again.returncode != 0:
            failures.append("a second run would change the tree:\n" + again.stdout)
    with tempfile.TemporaryDirectory(prefix="include-roots-test-") as root:
        tree = dict(SELF_TEST_TREE)
        tree["shared/Both.h"] = '#pragma once\n#include "Util.h"\n'
        tree["alpha/Util.cpp"] = '#include "Util.h"\n#include "../shared/Both.h"\n'
        tree["beta/Util.cpp"] = '#include "Util.h"\n#include "../shared/Both.h"\n'
        make(root, tree)
        result = call(root)
        if result.returncode != 2 or "conflict: shared/Both.h" not in result.stdout:
            failures.append("a header meaning two files was not refused:\n" + result.stdout)
        if read_text(os.path.join(root, "alpha/Util.h")) != tree["alpha/Util.h"]:
            failures.append("a refused run wrote files")
    for failure in failures:
        print("FAILED: " + failure)
    print("self-test " + ("FAILED" if failures else "passed"))
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--no-verify", action="store_true")
    parser.add_argument("--keep-build", action="store_true")
    parser.add_argument("--cmake-arg", action="append", default=[])
    options = parser.parse_args()
    root = os.path.realpath(options.root)
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="include-roots-")
    try:
        status = run(root, work, options)
    finally:
        if options.keep_build:
            log(f"configure folders kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    log(f"include-roots: {time.monotonic() - started:.0f} s")
    return status


def run(root, work, options):
    files, targets, units, resolver = analyse(root, os.path.join(work, "before"), options.cmake_arg)
    changes, conflicts, notes = plan_includes(root, files, resolver)
    unreached = [f for f in files if is_source(f) and f not in resolver.reached]
    duplicates = {n: p for n, p in resolver.by_name.items() if len(p) > 1 and is_source(n)}
    for name, paths in sorted(duplicates.items()):
        log(f"same file name in several folders: {name}: {', '.join(paths)}")
    if unreached:
        log(f"{len(unreached)} sources no target compiles (resolved by name): " + ", ".join(unreached[:20])
            + (" ..." if len(unreached) > 20 else ""))
    for note in notes:
        log("note: " + note)
    if conflicts:
        for conflict in conflicts:
            log("conflict: " + conflict)
        log("include-roots: refused: an include names different files in different targets; "
            "give one of them a distinct name or spell the include out, then run again")
        return 2

    cmake_texts = {f: read_text(os.path.join(root, f)) for f in cmake_files(files)}
    root_var = root_token(cmake_texts)
    variables = in_tree_variables(cmake_texts.values())
    cmake_changes = {}
    plan = plan_root_visibility(cmake_texts, targets, variables, root_var)
    for f, text in cmake_texts.items():
        new, said = rewrite_cmake(f, text, plan, variables, root_var)
        if new != text:
            cmake_changes[f] = new
            for line in said:
                log(f"{f}: {line}")

    include_count = sum(1 for f in changes for a, b in zip(INCLUDE_LINE.findall(resolver.texts[f]),
                                                           INCLUDE_LINE.findall(changes[f])) if a != b)
    log(f"{include_count} includes in {len(changes)} files to rewrite; {len(cmake_changes)} CMake files")
    scripts = [f for f in files if f.endswith((".sh", ".py")) and f != "scripts/include-roots.py"
               and re.search(r'(^|\s)-I["$/]', read_text(os.path.join(root, f)))]
    for f in scripts:
        log(f"a build script outside CMake names include folders (check it by hand): {f}")
    if options.check:
        for f in sorted(changes) + sorted(cmake_changes):
            log(f"would change {f}")
        return 1 if changes or cmake_changes else 0
    if not changes and not cmake_changes:
        log("nothing to change")
        return 0

    for f, text in list(changes.items()) + list(cmake_changes.items()):
        write_text(os.path.join(root, f), text)
    if options.no_verify:
        return 0
    return verify(root, work, options, resolver, root_var)


def verify(root, work, options, before, root_var):
    """Every target that compiles tree sources has the root; every file
    includes the same files as before, each include naming one file in every
    target; no in-tree include folder but the root is left."""
    started = time.monotonic()
    for attempt in (1, 2):
        files, targets, units, after = analyse(root, os.path.join(work, f"after{attempt}"), options.cmake_arg)
        missing = sorted({context.name for source, context in units
                          if context.name in targets and root not in (os.path.realpath(d) for d in context.dirs)
                          and after.relative(os.path.realpath(source)) in after.files})
        if not missing or attempt == 2:
            break
        log("targets that get no root from what they link: " + ", ".join(missing))
        for f, text in add_root_where_missing(root, files, missing, root_var).items():
            write_text(os.path.join(root, f), text)
    problems = [f"{name} compiles tree sources without the root" for name in missing]
    old, new = defaultdict(set), defaultdict(set)
    for (path, name), found in before.seen.items():
        old[path] |= {t for t in found if t}
    for (path, name), found in after.seen.items():
        now = {t for t in found if t is not None}
        if len(now) > 1:
            problems.append(f"{path}: \"{name}\" resolves to {', '.join(sorted(now))} in different targets")
        if None in found and name in after.files:
            problems.append(f"{path}: \"{name}\" is not found in some target")
        new[path] |= {t for t in found if t}
    for path in sorted(before.reached | after.reached):
        if old[path] != new[path]:
            problems.append(f"{path}: includes {sorted(new[path] - old[path])} instead of "
                            f"{sorted(old[path] - new[path])}")
    texts = {f: read_text(os.path.join(root, f)) for f in cmake_files(files)}
    variables = in_tree_variables(texts.values())
    for path, text in sorted(texts.items()):
        for command in parse_commands(text):
            lowered = command.name.lower()
            if lowered in ("target_include_directories", "include_directories"):
                values = command.args[1:] if lowered.startswith("target") else command.args
                for value, _, _ in values:
                    if value not in VISIBILITY + FLAGS and is_in_tree_path(value, variables) and value != root_var:
                        problems.append(f"{path}: {command.name}(... {value} ...) is left")
    for problem in problems:
        log("verify: " + problem)
    log(f"verification: {time.monotonic() - started:.0f} s")
    if problems:
        log("include-roots: verification FAILED (the tree is rewritten: `git diff` shows it, "
            "`git checkout -- .` undoes it)")
        return 2
    log("verified: every file includes the same files as before, through the one root")
    return 0


if __name__ == "__main__":
    sys.exit(main())
