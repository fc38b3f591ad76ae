#!/usr/bin/env python3
"""Fails when a command line of the documentation names a script, program,
flag or target that is not there.

Reads README.md, docs/ (every .md below it) and simserver/README.md. A
command line is a line of an indented or fenced code block, or an inline
code span, that starts with one of the project's commands (after
`VAR=value` assignments): `./NAME.sh`, `scripts/...` (also after
`python3`), `build/PRESET/bin/PROGRAM`, `cmake --build ... --target`. A
comment after `#` is dropped, but a command it offers ("# or: ...") is read
too; `&&`, `;` and `|` separate commands. Checked:

- ./NAME.sh and scripts/...: the file exists (the top-level scripts
  executable); each flag is one the script knows: in a `case` arm, a usage
  line, or (for a script that passes extra arguments to ctest) any flag;
  each VAR= given is read by the script or by scripts/deps.sh, which the
  top-level scripts source; the filter of ./bench.sh matches a benchmark.
- build/PRESET/bin/PROGRAM: PRESET is a configure preset (or a placeholder
  such as <kind>), PROGRAM a target of the tree, one ./run.sh builds when
  PRESET is run, each flag is a string of the sources of the folder
  that defines it, and so is each VAR= given (but Qt's and the
  sanitizers' own).
- cmake --build DIR --target T...: each T is a target of the tree.

Usage: check-doc-commands.py [SOURCE_ROOT]   (default: the checkout this
script lives in). Prints each miss as file:line and exits 1 when there is
one.
check-doc-commands.py --self-test: the check finds a missing script, an
unknown flag of a script, an environment variable no script reads and one
no program reads, a benchmark filter matching nothing, a program that is
not a target, a program flag its sources do not know, a preset that does
not exist and an unknown --target, each planted in a small tree of its
own, and passes the tree without them.
"""
import json
import os
import re
import shlex
import sys
import tempfile

PREFIX = re.compile(r"^(?:[A-Z_][A-Z0-9_]*=\S*\s+)*(?:python3\s+)?(\./\w[\w.-]*\.sh|scripts/|build/|cmake\s+--build)")
TARGET_DEF = re.compile(
    r"\b(add_executable|add_library|add_custom_target|zuq_add_test|zuq_add_bench)\(\s*([\w.+-]+)")
FLAG = re.compile(r"^--?[A-Za-z][\w-]*")
LIBRARY_FLAGS = ("--gtest_", "--benchmark_", "-platform", "-style")
OUTSIDE_VARIABLES = ("QT_", "ASAN_", "UBSAN_", "LSAN_", "TSAN_", "DISPLAY")


def doc_files(root):
    files = [os.path.join(root, "README.md"), os.path.join(root, "simserver", "README.md")]
    for folder, _, names in os.walk(os.path.join(root, "docs")):
        files += [os.path.join(folder, n) for n in sorted(names) if n.endswith(".md")]
    return [f for f in files if os.path.isfile(f)]


def command_lines(text):
    """(line number, command text) of every code line and inline span (a
    span may run over a line break of its paragraph)."""
    out = []
    fenced = False
    prev_blank = True
    in_indented = False
    paragraph = []  # (line number, text) of the prose lines not yet read

    def flush():
        if not paragraph:
            return
        first = paragraph[0][0]
        joined = "\n".join(t for _, t in paragraph)
        for m in re.finditer(r"`([^`]+)`", joined):
            out.append((first + joined.count("\n", 0, m.start()), " ".join(m.group(1).split())))
        paragraph.clear()

    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if stripped.startswith("```"):
            flush()
            fenced = not fenced
            prev_blank = False
            continue
        if fenced:
            out.append((number, stripped))
            continue
        if line.startswith("    ") and stripped and (prev_blank or in_indented):
            flush()
            in_indented = True
            out.append((number, stripped))
        elif not stripped:
            flush()
        else:
            in_indented = False
            paragraph.append((number, line))
        prev_blank = not stripped
    flush()
    return out


def split_commands(line, programs=()):
    """The commands of one line: its own, and those its comment offers."""
    m = re.search(r"(?:^|\s)#", line)
    code, comment = (line[:m.start()], line[m.end():]) if m else (line, "")
    texts = [code]
    m = re.search(r"\bor:\s*(.+)$", comment)
    if m:
        texts.append(m.group(1))
    commands = []
    for text in texts:
        for part in re.split(r"&&|;|\|", text):
            part = part.strip()
            first = part.split(maxsplit=1)[0] if part else ""
            if PREFIX.match(part) or (first in programs and " -" in part):
                commands.append(part)
    return commands


class Tree:
    def __init__(self, root):
        self.root = root
        self.targets = {}  # name -> folder of the CMakeLists.txt defining it
        self.programs = set()  # the executables among them
        for folder, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if d not in (".git", "build") and not d.startswith("build-")]
            for n in names:
                if n == "CMakeLists.txt" or n.endswith(".cmake"):
                    with open(os.path.join(folder, n), encoding="utf-8", errors="replace") as f:
                        for kind, name in TARGET_DEF.findall(f.read()):
                            if name.startswith("$"):
                                continue
                            if kind == "zuq_add_bench":
                                name = "bench_" + name
                            self.targets.setdefault(name, folder)
                            if kind != "add_library" and kind != "add_custom_target":
                                self.programs.add(name)
        try:
            with open(os.path.join(root, "CMakePresets.json"), encoding="utf-8") as f:
                self.presets = {p["name"] for p in json.load(f)["configurePresets"] if not p.get("hidden")}
        except (OSError, ValueError, KeyError):
            self.presets = set()
        self.run_targets = set()
        run = self.read("run.sh")
        m = re.search(r"^TARGETS=\(([^)]*)\)", run, re.M)
        if m:
            self.run_targets = set(m.group(1).split())
        self.source_cache = {}

    def read(self, rel):
        try:
            with open(os.path.join(self.root, rel), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def sources_of(self, folder):
        if folder not in self.source_cache:
            parts = []
            for sub, _, names in os.walk(folder):
                for n in names:
                    if n.endswith((".cpp", ".h", ".c", ".hpp")):
                        with open(os.path.join(sub, n), encoding="utf-8", errors="replace") as f:
                            parts.append(f.read())
            self.source_cache[folder] = "\n".join(parts)
        return self.source_cache[folder]


def script_flags(text):
    """The flags a script knows: its case arms' and its usage lines'."""
    flags = set()
    for arm in re.findall(r"^\s*([^\s(#][^()\n]*)\)", text, re.M):
        for word in re.split(r"[\s|]+", arm):
            m = FLAG.match(word.strip("\"'"))
            if m:
                flags.add(m.group(0))
    for line in text.splitlines():
        if re.search(r"usage", line, re.I) or re.match(r"^#\s+\./\w", line):
            flags.update(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", line))
    return flags


def word_in(word, text):
    return re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", text) is not None


def check_command(tree, command):
    """The misses of one command, as texts."""
    try:
        words = shlex.split(command)
    except ValueError:
        words = command.split()
    env = []
    while words and re.match(r"^[A-Z_][A-Z0-9_]*=", words[0]):
        env.append(words.pop(0).split("=", 1)[0])
    if words and words[0] == "python3":
        words.pop(0)
    if not words:
        return []
    program, args = words[0], words[1:]
    misses = []
    if program == "cmake":
        for i, a in enumerate(args):
            if a == "--target":
                for t in args[i + 1:]:
                    if t.startswith("-"):
                        break
                    if t not in tree.targets:
                        misses.append(f"cmake --target {t}: no such target")
        return misses
    if program.startswith("build/") or program in tree.programs:
        if program in tree.programs:
            name = program  # a program named without its folder
        else:
            parts = program.split("/")
            if len(parts) != 4 or parts[2] != "bin":
                return []  # a file of a build folder, not a program
            preset, name = parts[1], parts[3]
            if "." in name and name not in tree.targets:
                return []  # a file beside the programs (Dorvik.ini)
            if not preset.startswith("<") and preset not in tree.presets:
                misses.append(f"{program}: no preset {preset}")
            if name not in tree.targets:
                misses.append(f"{program}: {name} is no target of the tree")
                return misses
            if preset == "run" and tree.run_targets and name not in tree.run_targets:
                misses.append(f"{program}: ./run.sh does not build {name}")
        sources = tree.sources_of(tree.targets[name])
        for var in env:
            # Variables of Qt and the sanitizers are theirs to read.
            if not var.startswith(OUTSIDE_VARIABLES) and not word_in(var, sources):
                misses.append(f"{program}: {name}'s sources do not read {var}")
        for a in args:
            m = FLAG.match(a.lstrip("["))
            if m and m.group(0).startswith(LIBRARY_FLAGS):
                continue  # GoogleTest's, Google Benchmark's or Qt's own
            if m and not word_in(m.group(0), sources):
                misses.append(f"{program} {m.group(0)}: {name}'s sources know no such flag")
        return misses
    rel = program[2:] if program.startswith("./") else program
    path = os.path.join(tree.root, rel)
    if not os.path.isfile(path):
        return [f"{program}: no such script"]
    if program.startswith("./") and not os.access(path, os.X_OK):
        misses.append(f"{program}: not executable")
    text = tree.read(rel)
    # A shell script's flags are those of its case arms and usage lines;
    # another (Python) script's any string of its text.
    known = script_flags(text) if rel.endswith(".sh") else set(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", text))
    to_ctest = re.search(r"usage:.*ctest arguments", text, re.I) is not None
    for a in args:
        m = FLAG.match(a.lstrip("["))
        if m and m.group(0) not in known and not to_ctest:
            misses.append(f"{program} {m.group(0)}: the script knows no such flag")
    reads = text + tree.read("scripts/deps.sh")
    for var in env:
        if not word_in(var, reads):
            misses.append(f"{program}: the script does not read {var}")
    if rel == "bench.sh":
        benches = [t for t in tree.targets if t.startswith("bench_")]
        for a in args:
            if not a.startswith("-") and not any(a in b for b in benches):
                misses.append(f"./bench.sh {a}: no benchmark's name contains {a}")
    return misses


def check(root):
    tree = Tree(root)
    misses = []
    for path in doc_files(root):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for number, line in command_lines(text):
            for command in split_commands(line, tree.programs):
                for miss in check_command(tree, command):
                    misses.append(f"{os.path.relpath(path, root)}:{number}: {miss}  ({command})")
    return misses


def self_test():
    files = {
        "run.sh": "#!/bin/bash\n# Usage:\n#   ./run.sh [--vehicles N]\ncase \"$1\" in\n"
                  "  --vehicles) shift ;;\n  --lang=*) shift ;;\n  -h | --help) exit 2 ;;\nesac\n"
                  "TARGETS=(Karvela simserver)\n",
        "test.sh": "#!/bin/bash\n# Usage: ./test.sh [extra ctest arguments]\nJOBS=${ZUQ_JOBS:-1}\n",
        "bench.sh": "#!/bin/bash\n# Usage: ./bench.sh [benchmark name filter]\n",
        "scripts/deps.sh": "ZUQ_PACKAGES=()\n",
        "scripts/check-x.py": "import sys\nif '--self-test' in sys.argv: pass\n",
        "CMakePresets.json": json.dumps({"configurePresets": [
            {"name": "base", "hidden": True}, {"name": "run"}, {"name": "release"}]}),
        "CMakeLists.txt": "add_subdirectory(sim)\n",
        "sim/CMakeLists.txt": "add_executable(simserver main.cpp)\nadd_library(zuq_sim STATIC a.cpp)\n",
        "sim/main.cpp": 'if (arg == "--demo-fleet") {}\n',
        "client/CMakeLists.txt": "add_executable(Karvela main.cpp)\n",
        "bench/CMakeLists.txt": "zuq_add_bench(soak Soak.cpp)\nzuq_add_bench(devicemodel D.cpp)\n",
        "bench/Soak.cpp": 'getenv("ZUQ_SOAK_MINUTES");\n',
        "README.md": "# X\n\n    ./run.sh --vehicles 10 --lang=english   # or: ./run.sh --help\n"
                     "    ZUQ_JOBS=3 ./test.sh -R Setup\n\n"
                     "Then `./bench.sh soak` and `build/run/bin/simserver --demo-fleet 5`.\n\n"
                     "```\nscripts/check-x.py --self-test && python3 scripts/check-x.py .\n"
                     "cmake --build build/run --target Karvela zuq_sim\n"
                     "build/<kind>/bin/simserver --demo-fleet 3 | head\n"
                     "build/release/bin/bench_soak --benchmark_filter=x -platform offscreen\n"
                     "ZUQ_SOAK_MINUTES=5 QT_QPA_PLATFORM=offscreen build/release/bin/bench_soak\n```\n",
    }
    planted = [
        ("    ./run.sh --frames 3\n", "knows no such flag"),
        ("    ./rum.sh\n", "no such script"),
        ("    scripts/check-y.py .\n", "no such script"),
        ("    ZUQ_CORES=3 ./test.sh\n", "does not read ZUQ_CORES"),
        ("    ./bench.sh idle\n", "no benchmark's name contains idle"),
        ("    build/release/bin/simsrv\n", "is no target"),
        ("    build/run/bin/simserver --fleet x\n", "know no such flag"),
        ("    build/debug/bin/simserver\n", "no preset debug"),
        ("    ZUQ_SOAK_HOURS=1 build/release/bin/bench_soak\n", "do not read ZUQ_SOAK_HOURS"),
        ("    build/run/bin/zuq_sim\n", "./run.sh does not build zuq_sim"),
        ("See `cmake --build build/run --target Dorvik`.\n", "no such target"),
        ("    ./run.sh --vehicles 3   # or: ./run.sh --fleet 3\n", "knows no such flag"),
        ("    scripts/check-x.py --fix\n", "knows no such flag"),
        ("Write it with `simserver\n--demo-feet 3`.\n", "know no such flag"),
    ]
    failures = []
    with tempfile.TemporaryDirectory() as root:
        for rel, content in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                f.write(content)
            if rel.endswith(".sh") and "/" not in rel:
                os.chmod(os.path.join(root, rel), 0o755)
        misses = check(root)
        if misses:
            failures.append("the clean tree fails: " + "; ".join(misses))
        os.makedirs(os.path.join(root, "docs"))
        for text, expected in planted:
            with open(os.path.join(root, "docs", "planted.md"), "w", encoding="utf-8") as f:
                f.write("# P\n\n" + text)
            misses = check(root)
            if len(misses) != 1 or expected not in misses[0]:
                failures.append(f"planted {text.strip()!r}: expected one miss saying {expected!r}, got {misses}")
    for f in failures:
        print("self-test:", f)
    if not failures:
        print(f"self-test: the clean tree passes and each of {len(planted)} planted misses is found")
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    misses = check(root)
    for m in misses:
        print(m)
    if misses:
        print(f"{len(misses)} command line(s) of the documentation name what is not there")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
