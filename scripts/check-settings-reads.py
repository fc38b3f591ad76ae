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

check-settings-reads.py --tests [SOURCE_ROOT]: the same for the tests of
logic. A test program that is no window test (its zuq_add_test has no
WIDGETS_MAIN) hands the code it tests the values it needs: its sources, and
the headers of tests folders they include, neither set, reset, load nor
read either global. Uses not yet turned into values are listed in
scripts/settings-in-tests-known.txt, in the same form, a list that only
shrinks. --tests --self-test: finds a use planted in a logic test and in a
header it includes, passes one in a window test.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sourcetree  # noqa: E402

READ = re.compile(r"\b(theApp|theUIConfig)\b")
KNOWN = "scripts/settings-reads-known.txt"
TESTS_KNOWN = "scripts/settings-in-tests-known.txt"
# The client's start, which builds every window and hands the settings down,
# and the settings store itself.
ALLOWED_PREFIXES = ("client/karvela/",)
STORE_FILES = {"client/core/CZuqClientApp.h", "client/core/CZuqClientApp.cpp", "client/core/CUIConfig.h",
               "client/core/CUIConfig.cpp"}
_SOURCES = re.compile(r"\b(add_library|target_sources)\s*\(([^)]*)\)", re.S)
_WORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "OBJECT", "MODULE"}
_TESTS = re.compile(r"\bzuq_add_test\s*\(([^)]*)\)", re.S)
_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)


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


def count_uses(text):
    """The uses of either global in code, not in a comment."""
    count = 0
    in_block = False
    for line in text.splitlines():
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
    return count


def reads(root):
    """{file: count} of the reads in logic files outside the start and the store."""
    logic = logic_files(root)
    found = {}
    for path in sourcetree.production_files(root):
        if path not in logic or path.startswith(ALLOWED_PREFIXES) or path in STORE_FILES:
            continue
        count = count_uses(sourcetree.read_text(root, path))
        if count:
            found[path] = count
    return found


def logic_test_files(root):
    """The sources of the test programs that are no window tests, with the
    headers of tests folders they include (at any depth)."""
    files = set()
    for path in sourcetree.tracked_files(root, extensions=None):
        if os.path.basename(path) != "CMakeLists.txt":
            continue
        text = "\n".join(line.split("#", 1)[0] for line in sourcetree.read_text(root, path).splitlines())
        folder = os.path.dirname(path)
        for body in _TESTS.findall(text):
            words = body.split()
            if "WIDGETS_MAIN" in words or "SOURCES" not in words:
                continue
            for word in words[words.index("SOURCES") + 1:]:
                if word == "LIBS":
                    break
                if "$" not in word and word.endswith(sourcetree.SOURCE_EXTENSIONS):
                    files.add(os.path.normpath(os.path.join(folder, word)))
    todo = sorted(files)
    while todo:
        path = todo.pop()
        if not os.path.isfile(os.path.join(root, path)):
            continue
        for name in _INCLUDE.findall(sourcetree.read_text(root, path)):
            if "/tests/" in name and name not in files and os.path.isfile(os.path.join(root, name)):
                files.add(name)
                todo.append(name)
    return files


def test_uses(root):
    """{file: count} of the uses of either global in the tests of logic."""
    found = {}
    for path in sorted(logic_test_files(root)):
        if os.path.isfile(os.path.join(root, path)):
            count = count_uses(sourcetree.read_text(root, path))
            if count:
                found[path] = count
    return found


def known(root, name=KNOWN):
    result = {}
    path = os.path.join(root, name)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as handle:
            for line in handle:
                line = line.split("#", 1)[0].strip()
                if line:
                    name, count = line.rsplit(None, 1)
                    result[name] = int(count)
    return result


def compare(found, listed, name):
    out = []
    for path, count in sorted(found.items()):
        if count > listed.get(path, 0):
            out.append(f"{path}: {count} use(s) of the settings' globals, {listed.get(path, 0)} listed")
    for path, count in sorted(listed.items()):
        if found.get(path, 0) < count:
            out.append(f"{path}: listed with {count}, uses {found.get(path, 0)} (lower the line in {name})")
    return out


def problems(root):
    return compare(reads(root), known(root), KNOWN)


def test_problems(root):
    return compare(test_uses(root), known(root, TESTS_KNOWN), TESTS_KNOWN)


def check_tests(root):
    out = test_problems(root)
    if out:
        print("Tests of logic name the settings' globals (theApp, theUIConfig) beyond " + TESTS_KNOWN +
              ": hand the code under test the values instead:")
        for line in out:
            print("  " + line)
        return 1
    total = sum(known(root, TESTS_KNOWN).values())
    print(f"No new use of the settings' globals in the tests of logic ({total} listed to go).")
    return 0


def _in_tree(files, prefix, find):
    """What find says of a small tree made of files (name -> text)."""
    import tempfile

    with tempfile.TemporaryDirectory(prefix=prefix) as root:
        for name, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as handle:
                handle.write(text)
        return find(root)


def self_test_tests():
    def run(files):
        return _in_tree(files, "settings-tests-", test_problems)

    clean = {
        "client/model/tests/CMakeLists.txt": "zuq_add_test(model_tests QT_MAIN\n  SOURCES ModelTest.cpp\n"
        "  LIBS Zuq::model)\nzuq_add_test(view_tests WIDGETS_MAIN SOURCES ViewTest.cpp LIBS Zuq::view)\n",
        "client/model/tests/ModelTest.cpp": '#include "client/model/tests/Support.h"\n'
        "// theUIConfig = CUIConfig(); no more\nTEST(M, A) { CModel m(Settings()); }\n",
        "client/model/tests/Support.h": "inline int Settings() { return 1; }\n",
        "client/model/tests/ViewTest.cpp": "TEST(V, A) { theUIConfig.unit = 1; }\n",
    }
    ok = run(clean) == []
    for name, text in (("client/model/tests/ModelTest.cpp", "TEST(M, A) { theApp.SetSpeedUnit(1); }\n"),
                       ("client/model/tests/Support.h", "inline int Settings() { return theApp.GetUnit(); }\n")):
        planted = dict(clean)
        planted[name] = text
        if len(run(planted)) != 1:
            print(f"self-test: a use in {name} not found")
            ok = False
        planted[TESTS_KNOWN] = name + " 1\n"
        if run(planted) != []:
            print(f"self-test: a listed use in {name} refused")
            ok = False
    stale = dict(clean)
    stale[TESTS_KNOWN] = "client/model/tests/ModelTest.cpp 1\n"
    if len(run(stale)) != 1:
        print("self-test: a stale line of the tests' list not found")
        ok = False
    print("self-test " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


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
    def run(files):
        return _in_tree(files, "settings-reads-", problems)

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
    if sys.argv[1:2] == ["--tests"]:
        sys.exit(sourcetree.run_check(__file__, check_tests, self_test_tests, sys.argv[:1] + sys.argv[2:]))
    sys.exit(sourcetree.run_check(__file__, check, self_test, sys.argv))
