#!/usr/bin/env python3
"""Fails when production code outside the server client library ends by hand
something of the library's that an owner should end: a handle stopped,
closed or released, the library's end, a logout, or a registration of one
of the library's program-wide callbacks.

The library's handles (sessions, queries, downloads, channels, command
requests, the messages it hands over) are owned by the family of
serverclient/include/VaderIdHandles.h, and its start, its login and its
program-wide callbacks by the owners of serverclient/include/VaderIdLife.h:
an owner ends what it holds when it goes or is reset, so no caller pairs an
open with its close (and no early return or destructor forgets one).

The names come from the library's interface (serverclient/include/VaderId.h),
so a name added there is checked at once:
- an end: every function whose name says Stop, Close, Release, UnInit,
  Logout or UnReg (VADERID_MCStopWork, the end of the command channel,
  included: CVaderLibrary ends it);
- a program-wide registration: every function whose name says Reg and
  whose first parameter is no handle (the login status, the login's pushed
  data, the server's messages). The library keeps one callback of each, so
  registering one by hand is half of a pair its owner
  (CVaderRegistration) keeps whole; a registration on a handle ends with
  the handle and is left alone.
Either, called or taken by address (a deleter of one's own) anywhere but in
the library's folder, is a pair written by hand.

Usage: check-handle-pairs.py [SOURCE_ROOT]   (default: the checkout this
script lives in). Prints each call (file:line); exits 1 when there is one.
check-handle-pairs.py --self-test: the check finds a stop, a close, the
releases of a request and of a message, the library's end, a logout, an
unregistration and a registration planted in a small tree of its own, and a
name it only knows from that tree's interface header; it passes the same
tree with them in the library, in a test, in a comment, as an owner's end
function and as a registration on a handle.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sourcetree  # noqa: E402

# The library itself, which implements the calls and its owners.
LIBRARY = "serverclient/"
INTERFACE = "serverclient/include/VaderId.h"
DECLARATION = re.compile(r"\bVADERID_API\s+[\w\s\*]+?\b(VADERID_\w+)\s*\(([^)]*)\)")
END = re.compile(r"Stop|Close|Release|UnInit|Logout|UnReg", re.IGNORECASE)
REGISTRATION = re.compile(r"Reg")


def interface_names(root):
    """The names of the interface's ends and program-wide registrations, read from its header."""
    text = sourcetree.read_text(root, INTERFACE)
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.DOTALL)
    names = set()
    for name, parameters in DECLARATION.findall(text):
        bare = name[len("VADERID_"):]
        first = parameters.split(",", 1)[0].strip()
        if END.search(bare):
            names.add(name)
        elif REGISTRATION.search(bare) and not first.startswith("VADERID_HANDLE"):
            names.add(name)
    return names


def code_lines(text):
    """(line number, line) with // comments cut off; block comments are left to the reader of the report."""
    for number, line in enumerate(text.splitlines(), 1):
        yield number, line.split("//", 1)[0]


def hand_pairs(root):
    names = interface_names(root)
    if not names:
        return [f"{INTERFACE}: no end or registration found in the library's interface"]
    use = re.compile(r"(?:\b(" + "|".join(sorted(names)) + r")\s*\(|&\s*(" + "|".join(sorted(names)) + r")\b)")
    found = []
    for path in sourcetree.production_files(root):
        if path.startswith(LIBRARY):
            continue
        for number, line in code_lines(sourcetree.read_text(root, path)):
            for called, taken in use.findall(line):
                found.append(f"{path}:{number}: {called or taken}")
    return found


def check(root):
    found = hand_pairs(root)
    if found:
        print(f"{len(found)} end(s) or registration(s) of the server client library by hand (own it with one of "
              "serverclient/include/VaderIdHandles.h or VaderIdLife.h, or add an owner there):")
        for line in found:
            print("  " + line)
        return 1
    print("Nothing of the server client library is stopped, closed, released, ended, logged out or registered by "
          "hand.")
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

    interface = ("VADERID_API int VADERID_UnInitialize(void);\n"
                 "VADERID_API int VADERID_RegLoginMsg(void* user, LoginMsgCallback function);\n"
                 "VADERID_API int VADERID_LogoutDirSvr(void);\n"
                 "VADERID_API int VADERID_DEVRegMapTabDownCB(VADERID_HANDLE handle, void* user,\n"
                 "                                           ConfigDownCallback function);\n"
                 "/* VADERID_API int VADERID_CloseOld(VADERID_HANDLE handle); no more */\n"
                 "VADERID_API int VADERID_DEVStopMapTabDown(VADERID_HANDLE handle);\n"
                 "VADERID_API int VADERID_DEVCloseMapTabDown(VADERID_HANDLE handle);\n"
                 "VADERID_API int VADERID_MCStopWork(void);\n"
                 "VADERID_API int VADERID_MCReleaseMsg(_IDNMngCmdMsg* message);\n"
                 "VADERID_API int VADERID_MCReleaseHandle(VADERID_HANDLE handle);\n"
                 "VADERID_API int VADERID_MCTCPReleaseHandle(VADERID_HANDLE handle);\n")
    clean = {
        INTERFACE: interface,
        "serverclient/include/VaderIdHandles.h": "inline void EndX(VADERID_HANDLE h) { VADERID_DEVStopMapTabDown(h); "
        "VADERID_DEVCloseMapTabDown(h); }\nusing CReq = CUniqueHandle<VADERID_HANDLE, VADERID_MCReleaseHandle>;\n",
        "serverclient/include/VaderIdLife.h": "void Reset() { VADERID_MCStopWork(); VADERID_UnInitialize(); }\n"
        "using CLoginMsgRegistration = CVaderRegistration<LoginMsgCallback, &VADERID_RegLoginMsg>;\n",
        "client/a/CPage.cpp": "void CPage::Stop() { m_query.Reset(); } // VADERID_DEVCloseMapTabDown(h) no more\n"
        "void CPage::Load() { VADERID_DEVRegMapTabDownCB(m_down.Get(), this, &CPage::OnDown); }\n"
        "void CPage::Old() { VADERID_CloseOld(h); }\n",
        "client/a/tests/CPageTest.cpp": "TEST(Page, Closes) { VADERID_DEVCloseMapTabDown(h); VADERID_UnInitialize(); }\n",
    }
    ok = True
    if run(clean) != []:
        print("self-test: found in the clean tree: " + "; ".join(run(clean)))
        ok = False
    planted = (
        "void CPage::Stop() { VADERID_DEVStopMapTabDown(m_handle); }\n",
        "  VADERID_DEVCloseMapTabDown (h);\n",
        "CPage::~CPage() { VADERID_MCReleaseHandle(m_request); }\n",
        "void Done() { VADERID_MCTCPReleaseHandle(m_upload); }\n",
        "void OnReply(_IDNMngCmdMsg* m) { Handle(*m); VADERID_MCReleaseMsg(m); }\n",
        "std::unique_ptr<_IDNMngCmdMsg, int (*)(_IDNMngCmdMsg*)> reply(m, &VADERID_MCReleaseMsg);\n",
        "void CApp::End() { VADERID_MCStopWork(); }\n",
        "void CApp::Quit() { VADERID_UnInitialize(); }\n",
        "void CDlg::OnCancel() { VADERID_LogoutDirSvr(); }\n",
        "void CDlg::OnDestroy() { VADERID_RegLoginMsg(nullptr, nullptr); }\n",
        "void CDlg::OnInit() { VADERID_RegLoginMsg(this, &CDlg::OnStatus); }\n",
    )
    for text in planted:
        tree = dict(clean)
        tree["client/a/CPage.cpp"] = text
        if len(run(tree)) != 1:
            print("self-test: not found once: " + text.strip())
            ok = False
    # A name the interface gains is checked without a change here.
    tree = dict(clean)
    tree[INTERFACE] = interface + "VADERID_API int VADERID_XXUnRegNewCB(void);\n"
    tree["client/a/CPage.cpp"] = "void CPage::Done() { VADERID_XXUnRegNewCB(); }\n"
    if len(run(tree)) != 1:
        print("self-test: a name new in the interface not found")
        ok = False
    print("self-test " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(sourcetree.run_check(__file__, check, self_test, sys.argv))
