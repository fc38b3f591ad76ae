#!/usr/bin/env python3
"""Fails when logic reads the client's settings from their global objects.

The settings live in two process-wide objects, `theApp` (the application's
settings and state) and `theUIConfig` (the user-interface configuration).
Logic takes what it needs of them as a value handed down by its creator, so
it can be built and tested without them: only the client's start
(client/karvela), the settings store itself and the window libraries (a
library whose name ends in _widgets, or a shared library whose folder takes
the host's widgets) read them. A read is a use of either name in code, not
in a comment.

A file is logic when a library of the tree that is no window library lists
it among its sources (add_library or target_sources); a header no library
lists goes with its source file of the same name. Programs, tests and
benchmarks may read the globals.

Reads not yet turned into values are listed in
scripts/settings-reads-known.txt, one file a line with its count of reads
("path count"): the check fails on a file that reads more than its line
says (or is not listed) and on a line that says more than the file reads
(lower it or strike it off), so the list only shrinks.

Usage: check-settings-reads.py [SOURCE_ROOT]   (default: the checkout this
script lives in). Prints each file over or under its count; exits 1 on one.
check-settings-reads.py --self-test: the check finds a read planted in a
logic library of a small tree of its own, passes it in a window library, a
test, a comment and the start, and finds a stale line of the list.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sourcetree  # noqa: E402

READ = re.compile(r"\b(theApp|theUIConfig)\b")
KNOWN = "scripts/settings-reads-known.txt"
# The client's start, which builds every window and hands the settings down,
# and the settings store itself.
ALLOWED_PREFIXES = ("client/karvela/",)
STORE_FILES = {"client/core/CZuqClientApp.h", "client/core/CZuqClientApp.cpp", "client/core/CUIConfig.h",
               "client/core/CUIConfig.cpp"}
_SOURCES = re.compile(r"\b(add_library|target_sources)\s*\(([^)]*)\)", re.S)
_WORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "OBJECT", "MODULE"}


def logic_files(root):
    """The files the tree's logic libraries list, with the headers that go with their sources."""
    widget_folders = set()
    listed = {}  # file -> True when a logic library lists it, False when only window libraries do
    for path in sourcetree.tracked_files(root, extensions=None):
        if os.path.basename(path) != "CMakeLists.txt" or sourcetree.is_program(path):
            continue
        text = "\n".join(line.split("#", 1)[0] for line in sourcetree.read_text(root, path).splitlines())
        folder = os.path.dirname(path)
        if "ZUQ_WIDGETS_INTERFACE ON" in text:
            widget_folders.add(folder)
        for command, body in _SOURCES.findall(text):
            words = body.split()
            if not words or (command == "add_library" and len(words) > 1 and words[1] in ("ALIAS", "IMPORTED")):
                continue
            logic = not words[0].endswith("_widgets")
            for word in words[1:]:
                if word in _WORDS or "$" in word or not word.endswith(sourcetree.SOURCE_EXTENSIONS):
                    continue
                name = os.path.normpath(os.path.join(folder, word)) if folder else word
                listed[name] = listed.get(name, False) or logic
    result = set()
    for name, logic in listed.items():
        if not logic or os.path.dirname(name) in widget_folders:
            continue
        result.add(name)
        stem = os.path.splitext(name)[0]
        result.update({stem + ".h", stem + ".hpp"})
    return result


def reads(root):
    """{file: count} of the reads in logic files outside the start and the store."""
    logic = logic_files(root)
    found = {}
    for path in sourcetree.production_files(root):
        if path not in logic or path.startswith(ALLOWED_PREFIXES) or path in STORE_FILES:
            continue
        count = 0
        in_block = False
        for line in sourcetree.read_text(root, path).splitlines():
            code = ""
            rest = line
            while rest:
                if in_block:
                    end = rest.find("*/")
                    if end < 0:
                        rest = ""
                        break
                    rest = rest[end + 2:]
                    in_block = False
                    continue
                start_block, start_line = rest.find("/*"), rest.find("//")
                if start_line >= 0 and (start_block < 0 or start_line < start_block):
                    code += rest[:start_line]
                    break
                if start_block >= 0:
                    code += rest[:start_block]
                    rest = rest[start_block + 2:]
                    in_block = True
                    continue
                code += rest
                break
            count += len(READ.findall(code))
        if count:
            found[path] = count
    return found


def known(root):
    result = {}
    path = os.path.join(root, KNOWN)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as handle:
            for line in handle:
                line = line.split("#", 1)[0].strip()
                if line:
                    name, count = line.rsplit(None, 1)
                    result[name] = int(count)
    return result


def problems(root):
    found, listed = reads(root), known(root)
    out = []
    for path, count in sorted(found.items()):
        if count > listed.get(path, 0):
            out.append(f"{path}: {count} read(s) of the settings' globals, {listed.get(path, 0)} listed")
    for path, count in sorted(listed.items()):
        if found.get(path, 0) < count:
            out.append(f"{path}: listed with {count}, reads {found.get(path, 0)} (lower the line in {KNOWN})")
    return out


def check(root):
    out = problems(root)
    if out:
        print("Logic reads the settings' globals (theApp, theUIConfig) beyond " + KNOWN +
              ": hand the values down from the client's start instead:")
        for line in out:
            print("  " + line)
        return 1
    total = sum(known(root).values())
    print(f"No new read of the settings' globals in logic ({total} listed to go).")
    return 0


def self_test():
    import tempfile

    def run(files):
        with tempfile.TemporaryDirectory(prefix="settings-reads-") as root:
            for name, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(root, name), "w", encoding="utf-8") as handle:
                    handle.write(text)
            return problems(root)

    clean = {
        "client/model/CMakeLists.txt": "add_library(zuq_model STATIC CModel.h CModel.cpp)\n"
        "if(W)\n  add_library(zuq_model_widgets STATIC CView.cpp)\nendif()\n",
        "client/model/CModel.h": "struct CModel { int unit; }; // not theApp.GetSpeedUnit()\n",
        "client/model/CModel.cpp": "/* theUIConfig once\n   theApp */ int Unit(const CModel& m) { return m.unit; }\n",
        "client/model/CView.cpp": "int View() { return theApp.GetSpeedUnit(); }\n",
        "client/model/tests/CModelTest.cpp": "int T() { return theUIConfig.x; }\n",
        "client/karvela/CMakeLists.txt": "add_library(zuq_start STATIC CStart.cpp)\n",
        "client/karvela/CStart.cpp": "CModel Make() { return {theApp.GetSpeedUnit()}; }\n",
    }
    ok = run(clean) == []
    planted = dict(clean)
    planted["client/model/CModel.h"] = "struct CModel { int Unit() { return theApp.GetSpeedUnit(); } };\n"
    if len(run(planted)) != 1:
        print("self-test: a read in a logic header not found")
        ok = False
    stale = dict(clean)
    stale[KNOWN] = "client/model/CModel.cpp 2\n"
    if len(run(stale)) != 1:
        print("self-test: a stale line of the list not found")
        ok = False
    listed = dict(planted)
    listed[KNOWN] = "client/model/CModel.h 1\n"
    if run(listed) != []:
        print("self-test: a listed read refused")
        ok = False
    print("self-test " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(sourcetree.run_check(__file__, check, self_test, sys.argv))
