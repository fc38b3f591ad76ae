#!/usr/bin/env python3
"""Fails when production code outside the server client library stops or
closes one of the library's handles by hand.

The library's handles (sessions, queries, downloads, channels) are owned by
the one family of serverclient/include/VaderIdHandles.h: an owner stops and
closes its handle when it goes or is reset, so no caller pairs an open with
its close (and no early return or destructor forgets one). A call of a
VADERID_ function whose name says Stop or Close anywhere else is such a
pair written by hand, as is a command request given back with
VADERID_MCReleaseHandle (or its TCP form) outside an owner.
VADERID_MCStopWork (the end of the library's command manager, no handle)
is not one.

Usage: check-handle-pairs.py [SOURCE_ROOT]   (default: the checkout this
script lives in). Prints each call (file:line); exits 1 when there is one.
check-handle-pairs.py --self-test: the check finds a stop, a close and
the releases of a request planted in a small tree of its own and passes the same tree with them in
the library, in a test, in a comment and as the owners' end functions.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sourcetree  # noqa: E402

# Every call of the interface that gives a handle back: a session's or a
# query's stop and close, and a command request's release.
CALL = re.compile(r"\b(VADERID_\w*(?:Stop|Close|ReleaseHandle)\w*)\s*\(")
NOT_A_HANDLE = {"VADERID_MCStopWork"}
# The library itself, which implements the calls and its owners.
LIBRARY = "serverclient/"


def code_lines(text):
    """(line number, line) with // comments cut off; block comments are left to the reader of the report."""
    for number, line in enumerate(text.splitlines(), 1):
        yield number, line.split("//", 1)[0]


def hand_pairs(root):
    found = []
    for path in sourcetree.production_files(root):
        if path.startswith(LIBRARY):
            continue
        for number, line in code_lines(sourcetree.read_text(root, path)):
            for name in CALL.findall(line):
                if name not in NOT_A_HANDLE:
                    found.append(f"{path}:{number}: {name}")
    return found


def check(root):
    found = hand_pairs(root)
    if found:
        print(f"{len(found)} handle(s) of the server client library stopped, closed or released by hand (own the handle with "
              "one of serverclient/include/VaderIdHandles.h, or add an owner there):")
        for line in found:
            print("  " + line)
        return 1
    print("No handle of the server client library is stopped, closed or released by hand.")
    return 0


def self_test():
    import tempfile

    def run(files):
        with tempfile.TemporaryDirectory(prefix="handle-pairs-") as root:
            for name, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(root, name), "w", encoding="utf-8") as handle:
                    handle.write(text)
            return hand_pairs(root)

    clean = {
        "serverclient/include/VaderIdHandles.h": "inline void EndX(VADERID_HANDLE h) { VADERID_StopX(h); "
        "VADERID_CloseX(h); }\n",
        "client/a/CPage.cpp": "void CPage::Stop() { m_query.Reset(); } // VADERID_CloseX(h) no more\n"
        "void Quit() { VADERID_MCStopWork(); }\n",
        "client/a/tests/CPageTest.cpp": "TEST(Page, Closes) { VADERID_CloseX(h); }\n",
    }
    ok = run(clean) == []
    for text in ("void CPage::Stop() { VADERID_StopX(m_handle); }\n", "  VADERID_DEVCloseMapTabDown (h);\n",
                 "CPage::~CPage() { VADERID_MCReleaseHandle(m_request); }\n",
                 "void Done() { VADERID_MCTCPReleaseHandle(m_upload); }\n"):
        tree = dict(clean)
        tree["client/a/CPage.cpp"] = text
        if len(run(tree)) != 1:
            print("self-test: not found: " + text.strip())
            ok = False
    print("self-test " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(sourcetree.run_check(__file__, check, self_test, sys.argv))
