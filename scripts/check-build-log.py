#!/usr/bin/env python3
"""Fails when the output of a configure or build step holds a warning.

test.sh keeps the output of every `cmake --preset` and `cmake --build` in
logs and hands them here: a line that says "warning" in any case fails the
command, so a CMake warning (CMake Warning, CMake Warning (dev), CMake
Deprecation Warning) counts as a compiler's, linker's, moc's or Ninja's
"warning:" does. Ninja's progress lines ("[12/800] Building CXX object
...") only name the step and its files, and are not read. A CMake warning
is printed with the lines of its paragraph, which say where and why; every
other warning line once.

Usage: check-build-log.py LOG...   Exits 1 and prints the warnings when
there is one.
check-build-log.py --self-test: each kind of warning is found in a log of
its own, and a clean log (with a file named after warnings in a progress
line) passes.
"""
import re
import sys

WARNING = re.compile(r"warning", re.I)
PROGRESS = re.compile(r"^\[\d+/\d+\] ")
CMAKE_WARNING = re.compile(r"^CMake (\w+ )?Warning")


def warnings(lines):
    found = []
    i = 0
    while i < len(lines):
        line = lines[i].rstrip("\n")
        if CMAKE_WARNING.match(line):
            block = [line]
            i += 1
            # Its text: the indented lines after it (blank lines between
            # them), and CMake's closing "This warning is for ..." line.
            while i < len(lines):
                nxt = lines[i].rstrip("\n")
                indented = nxt.startswith((" ", "\t"))
                gap = not nxt.strip() and i + 1 < len(lines) and lines[i + 1].startswith((" ", "\t"))
                if not (indented or gap or nxt.startswith("This warning is for")):
                    break
                block.append(nxt)
                i += 1
            found.append("\n".join(block).rstrip())
            continue
        if WARNING.search(line) and not PROGRESS.match(line):
            found.append(line)
        i += 1
    unique = []
    for w in found:
        if w not in unique:
            unique.append(w)
    return unique


def self_test():
    cases = {
        "cmake dev": "-- Configuring done\nCMake Warning (dev) in termparam/CMakeLists.txt:\n"
                     "  AUTOGEN: No valid Qt version found for target zuq_sollenta_core.\n\n"
                     "This warning is for project developers.\n-- Generating done\n",
        "cmake": "CMake Warning at CMakeLists.txt:3 (message):\n  Something.\n\n",
        "cmake deprecation": "CMake Deprecation Warning at x/CMakeLists.txt:1 (cmake_minimum_required):\n  Old.\n\n",
        "compiler": "[3/9] Building CXX object a/CMakeFiles/a.dir/a.cpp.o\n"
                    "a/a.cpp:4:7: warning: unused variable 'x' [-Wunused-variable]\n",
        "linker": "[9/9] Linking CXX executable bin/a\nld.lld: warning: undefined symbol\n",
        "moc": "[2/9] Automatic MOC for target a\nAutoMoc warning\n---------------\n  \"SRC:/a.h\"\n",
        "ninja": "ninja: warning: multiple rules generate a.o\n",
    }
    failures = []
    for name, log in cases.items():
        if not warnings(log.splitlines(True)):
            failures.append(f"the {name} warning was not found")
    block = warnings(cases["cmake dev"].splitlines(True))
    if not block or "AUTOGEN" not in block[0] or "Generating done" in block[0]:
        failures.append(f"the CMake warning's paragraph was not printed as it is: {block}")
    clean = ("-- The CXX compiler identification is GNU 12.2.0\n-- Generating done\n"
             "[1/2] Building CXX object client/CMakeFiles/c.dir/CWarningDialog.cpp.o\n"
             "[2/2] Linking CXX executable bin/c\n")
    if warnings(clean.splitlines(True)):
        failures.append(f"a clean log fails: {warnings(clean.splitlines(True))}")
    for f in failures:
        print("self-test:", f)
    if not failures:
        print(f"self-test: each of {len(cases)} kinds of warning is found and a clean log passes")
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    found = []
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8", errors="replace") as f:
            for w in warnings(f.readlines()):
                if w not in found:
                    found.append(w)
    if found:
        print("The configure or build output holds warnings:")
        for w in found:
            print(w)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
