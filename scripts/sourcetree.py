"""What the structure checks share: the tree's files and its quoted includes.

The checks (class-files.py, check-file-sizes.py, check-folder-graph.py,
check-include-loops.py) and the include rewrite (include-roots.py) read the
same tree the same way:

- tracked_files(root): the tracked files (git), or a walk of the folders
  when the root is no checkout (the self-tests' small trees); untracked
  files git does not ignore come too when asked.
- is_program(path): a file of a folder that holds programs or tests
  (tests, fuzz, tools, bench, testsupport), which may include anything and
  is no production code.
- resolve(includer, name, files): a quoted include resolved as the compiler
  does for this tree: a file beside the includer first, else the path from
  the repository root (the one include root); None for a system,
  third-party or generated header.
- quoted_includes(root, files): every (file, line number, name, target) of
  the quoted includes that name a file of the tree.
- knots(graph): the strongly connected components of more than one node.
- cmake_libraries(root): the libraries the CMake files add, their folders
  and the targets they link (aliases resolved), read from the text.
"""
import os
import re
import subprocess
from collections import defaultdict

SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# The folders below a library that hold its programs: tests, fuzz targets,
# build tools.
TEST_FOLDERS = {"tests", "fuzz", "tools"}
# Those and the folders of the benchmarks and of what only tests use.
PROGRAM_FOLDERS = TEST_FOLDERS | {"bench", "testsupport"}
SKIPPED_FOLDERS = {"build"}


def tracked_files(root, extensions=SOURCE_EXTENSIONS, untracked=False):
    """The tree's files ending in one of extensions (all when None), sorted, paths from root."""
    command = ["git", "-C", root, "ls-files", "-z"]
    if untracked:
        command += ["--cached", "--others", "--exclude-standard"]
    try:
        out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        files = [f for f in out.split("\0") if f]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for folder, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(".") and d not in SKIPPED_FOLDERS]
            files += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted({
        f
        for f in files
        if (extensions is None or f.endswith(tuple(extensions))) and os.path.isfile(os.path.join(root, f))
    })


def is_program(path, folders=PROGRAM_FOLDERS):
    """True for a file in one of folders (at any depth): programs, tests, benchmarks."""
    return any(part in folders for part in path.split("/")[:-1])


def production_files(root, extensions=SOURCE_EXTENSIONS):
    return [f for f in tracked_files(root, extensions) if not is_program(f)]


def read_text(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as handle:
        return handle.read()


def resolve(includer, name, files):
    beside = os.path.normpath(os.path.join(os.path.dirname(includer), name))
    if beside in files:
        return beside
    rooted = os.path.normpath(name)
    return rooted if rooted in files else None


def quoted_includes(root, files, only=None):
    """(file, line number, name, target) of every quoted include naming a file of the tree.

    files: the set of the tree's files; only: the files to read (all of files when None)."""
    for f in sorted(files if only is None else only):
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as handle:
            for number, line in enumerate(handle, 1):
                match = INCLUDE.match(line)
                target = match and resolve(f, match.group(1), files)
                if target:
                    yield f, number, match.group(1), target


def knots(graph):
    """Strongly connected components of more than one node (Tarjan, iterative), sorted."""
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
                    work.append((nxt, iter(sorted(graph.get(nxt, ())))))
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


_COMMAND = re.compile(r"\b(add_library|target_link_libraries)\s*\(([^)]*)\)", re.S)
_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "OBJECT", "MODULE", "ALIAS", "IMPORTED", "GLOBAL",
             "EXCLUDE_FROM_ALL", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES"}


def cmake_libraries(root):
    """{library: (folder of its CMakeLists.txt, set of linked library names)} of the tree's CMake files.

    Read from the text: add_library(name ...) (an ALIAS names the library it
    stands for) and target_link_libraries(name ... items); items that are no
    library of the tree (Qt, system libraries, generator expressions) are
    left out. Comments are dropped first."""
    folder_of, aliases, links = {}, {}, defaultdict(set)
    for path in tracked_files(root, extensions=None):
        if os.path.basename(path) != "CMakeLists.txt":
            continue
        text = "\n".join(line.split("#", 1)[0] for line in read_text(root, path).splitlines())
        folder = os.path.dirname(path)
        for command, body in _COMMAND.findall(text):
            words = body.split()
            if not words:
                continue
            if command == "add_library":
                if len(words) >= 3 and words[1] == "ALIAS":
                    aliases[words[0]] = words[2]
                elif "IMPORTED" not in words:
                    folder_of.setdefault(words[0], folder)
            else:
                links[words[0]].update(w for w in words[1:] if w not in _KEYWORDS and "$" not in w)
    result = {}
    for library, folder in folder_of.items():
        linked = {aliases.get(item, item) for item in links.get(library, ())}
        result[library] = (folder, {item for item in linked if item in folder_of and item != library})
    return result


def run_check(script, check, self_test, argv):
    """The command line every structure check shares: `--self-test` runs the
    check's self-test, else the check runs over the tree named (the folder
    above scripts/ when none is)."""
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(script)), "..")
    return check(root)
