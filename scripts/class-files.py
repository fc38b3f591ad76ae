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
class-files.py --self-test: the check finds a class spread over two files
(a method, a destructor, an operator, a nested class's method) planted in a
small tree of its own, and passes the same tree without it, with a class of
the same name in another target and the same class in a test.
"""
import os
import re
import sys
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sourcetree  # noqa: E402

# A definition at the start of a line: optional return type, then
# Class::method( or Class::~Class( or Class::operator...(.
DEFINITION = re.compile(r"^(?:[\w:<>,*&~]+[ \t*&]+)*?(?:\w+::)*?(\w+)::(~?\w+|operator\s*\S+)\s*\(", re.MULTILINE)


def target_of(root, path):
    folder = os.path.dirname(path)
    while folder and not os.path.exists(os.path.join(root, folder, "CMakeLists.txt")):
        folder = os.path.dirname(folder)
    return folder


def spread_classes(root):
    """(class, [files]) of every class defined in more than one source file of its target."""
    files_of = defaultdict(set)
    for path in sourcetree.production_files(root, extensions=(".cpp",)):
        for match in DEFINITION.finditer(sourcetree.read_text(root, path)):
            name = match.group(1)
            if name in ("std", "Qt"):
                continue
            files_of[(target_of(root, path), name)].add(path)
    return sorted((name, sorted(files)) for (_, name), files in files_of.items() if len(files) > 1)


def check(root):
    spread = spread_classes(root)
    for name, files in spread:
        print(f"{name}: {', '.join(files)}")
    return 1 if spread else 0


def self_test():
    import tempfile

    def run(files):
        with tempfile.TemporaryDirectory(prefix="class-files-") as root:
            for name, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(root, name), "w", encoding="utf-8") as handle:
                    handle.write(text)
            return spread_classes(root)

    clean = {
        "lib/CMakeLists.txt": "",
        "lib/CList.h": "class CList { struct Row { void Draw(); }; };\n",
        "lib/CList.cpp": "CList::CList() {}\nCList::~CList() {}\nvoid CList::Row::Draw() {}\n"
        "bool CList::operator==(const CList&) const { return true; }\nstd::string CList::Name() { return {}; }\n",
        "lib/CListHelpers.cpp": "static void Helper() { std::sort(a, b); }\nQt::Alignment Align();\n",
        "lib/tests/CListTest.cpp": "void CList::Clear() {}\n",
        "other/CMakeLists.txt": "",
        "other/CList.cpp": "void CList::Clear() {}\n",
    }
    cases = [
        ("method", "lib/CListMore.cpp", "int CList::Count() const { return 0; }\n", "CList"),
        ("destructor", "lib/CListMore.cpp", "CList::~CList() = default;\n", "CList"),
        ("operator", "lib/CListMore.cpp", "CList& CList::operator=(const CList&) { return *this; }\n", "CList"),
        ("nested", "lib/CListMore.cpp", "void CList::Row::Hide() {}\n", "Row"),
        ("pointer result", "lib/sub/CListMore.cpp", "const char* CList::Text() { return nullptr; }\n", "CList"),
    ]
    ok = run(clean) == []
    if not ok:
        print("self-test: the clean tree was refused:", run(clean))
    for what, path, text, name in cases:
        tree = dict(clean)
        tree[path] = text
        found = run(tree)
        if [n for n, _ in found] != [name]:
            print(f"self-test: a {what} spread over two files was not found as {name}: {found}")
            ok = False
    print("self-test " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(sourcetree.run_check(__file__, check, self_test, sys.argv))
