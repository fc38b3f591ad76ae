#!/usr/bin/env python3
"""Checks the language files of every text family against each other and
against the sources that use them:

- every text id the sources ask for exists in each language;
- each language holds the same ids, each id once;
- no English text holds CJK characters;
- no Chinese text is left in English (Latin words other than the small
  allow-list below: units, protocol and product names);
- a Chinese text sets its punctuation full width (：，！？；（）) where it
  touches a Chinese character; an accelerator's "(&S)" keeps its ASCII form;
- a text's printf conversions (%d, %s, ...) and Qt place markers (%1 ...)
  are the same in every language, and match the program's own format where
  the sources format the text (FormatLangText).

Usage: check-language.py SOURCE_ROOT. Prints one line per miss, naming the
file and the id, and exits 1 when there is any."""

import os
import re
import sys

# Where each family's texts live and which sources ask for them.
#   langs:   language name -> folder or file (relative to the source root)
#   format:  "txt" (a folder of UTF-8 "id=text" files) or "ini" (a file with
#            a [STRING] section, in the encoding given)
#   sources: folders whose *.cpp and *.h (tests excluded) use the texts
#   calls:   names of the functions that take a text id
#   ascii_punctuation: true where the Chinese texts are not yet held to the
#            full-width punctuation (the terminal parameter pages)
FAMILIES = [
    {
        "name": "client",
        "format": "txt",
        "langs": {"english": "resources/Language/english", "chinese": "resources/Language/chinese"},
        "sources": ["client"],
        "calls": [
            "GetLangText", "LangText", "LangQ", "Text", "T", "Tr", "Q", "FormatLangText", "ShowLangMessage",
            "AskLangOkCancel", "AskLangYesNoCancel", "Label", "Group", "Check", "Button", "Column", "Caption",
            "FieldText", "EditText", "ShowRangeMessage", "LangMessage", "SetItemTextId", "TextOf", "Field", "L",
            "Cmd", "Sub", "MenuItem", "AddItem", "InsertItem", "InsertMenuItem", "InsertColumn", "add",
        ],
    },
    {
        "name": "terminal parameter pages",
        "format": "txt",
        "langs": {
            "english": "resources/808Config/Language/english",
            "chinese": "resources/808Config/Language/chinese",
        },
        "sources": ["termparam"],
        "calls": ["PageText", "Text"],
        "ascii_punctuation": True,
    },
    {
        "name": "recorder configuration pages",
        "format": "txt",
        "langs": {
            "english": "resources/MdvrConfig/Language/english",
            "chinese": "resources/MdvrConfig/Language/chinese",
        },
        "sources": ["platform/kestral"],
        "calls": ["Text", "KestralText"],
    },
    {
        "name": "recording dialogs",
        "format": "txt",
        "langs": {
            "english": "resources/IRecCtrl/Language/english",
            "chinese": "resources/IRecCtrl/Language/chinese",
        },
        "sources": ["recording"],
        "calls": ["Text", "IRecGetText"],
    },
    {
        "name": "conversion program",
        "format": "ini",
        "encoding": {"english": "utf-8", "chinese": "gbk"},
        "langs": {"english": "resources/Language/Dorvik/english", "chinese": "resources/Language/Dorvik/chinese"},
        "sources": ["converter"],
        "calls": ["LangText", "GetText"],
    },
    {
        "name": "map library",
        "format": "ini",
        "encoding": {"english": "utf-8", "chinese": "utf-8"},
        "langs": {"english": "maplib/resources/Language/English.ini", "chinese": "maplib/resources/Language/Chinese.ini"},
        "sources": ["maplib"],
        "calls": ["GetText"],
    },
]

# Numbers in the sources that sit beside text ids but are no text ids:
# command and control ids (32000-33199), the class library's command ids
# (57600-59999) and a few plain constants.
NOT_TEXT_RANGES = [(32000, 33199), (57600, 59999)]
NOT_TEXT_NUMBERS = {65535, 86399, 86400}

# Latin words a Chinese text may keep: units, protocol, format and product
# names. Anything else in Latin letters is an untranslated text.
LATIN_ALLOWED = {
    "km", "h", "mph", "mp", "m", "mm", "s", "ms", "min", "V", "KB", "MB", "GB", "kbps", "Kbps", "bps", "g", "L",
    "GPS", "GNSS", "IP", "TCP", "UDP", "APN", "SMS", "SIM", "IMEI", "ID", "IC", "IO", "IO_", "CAN", "ACC", "OBD",
    "TTS", "WIFI", "WiFi", "ETHER", "G", "D1", "CIF", "HD1", "QCIF", "VGA", "H", "RGB", "AVI", "xls", "xlsx", "gps",
    "csv", "Excel", "Dorvik", "Karvela", "OK", "PTZ", "USB", "SD", "HDD", "IPC", "DVR", "MDVR", "NVR", "JT", "T",
    "LED", "VIP", "No", "X", "x", "A", "B", "C", "D", "dB", "RPM", "rpm", "BD", "CMNET", "VoIP", "UTF", "URL",
    "AV", "CPU", "Ping", "DNS", "VPN", "GLONASS", "Galileo", "GPRS", "CDMA", "SCDMA", "WCDMA", "TD", "LTE",
}

CJK = re.compile(r"[\u3000-\u303f\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\uff00-\uffef]")
PRINTF = re.compile(r"%(?:%|[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|L|z|j|t)?([diouxXeEfFgGaAcspn]))")
QT_MARK = re.compile(r"%(\d{1,2})")
LITERAL = re.compile(r"(?<![\w.])([1-9]\d{4})(?![\w.])")
# ASCII punctuation beside a Chinese character, and the accelerator marks
# ("(&S)") that keep theirs.
ASCII_PUNCTUATION = re.compile(r"[\u4e00-\u9fff][:!?,;(]|[:!?,;)][\u4e00-\u9fff]")
ACCELERATOR = re.compile(r"\(&[A-Za-z]\)")
# The base of a computed id ("69019 + type") names no text itself.
COMPUTED_BASE = re.compile(r"(?<![\w.])([1-9]\d{4})\s*\+")


def read_txt_folder(folder):
    """id -> list of (file, text) in reading order."""
    texts = {}
    if not os.path.isdir(folder):
        return None
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".txt"):
            continue
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as handle:
            for line in handle:
                line = line.rstrip("\n").rstrip("\r")
                match = re.match(r"^(\d{1,9})=(.*)$", line)
                if match:
                    texts.setdefault(int(match.group(1)), []).append((path, match.group(2)))
    return texts


def read_ini(path, encoding):
    texts = {}
    if not os.path.isfile(path):
        return None
    section = None
    with open(path, encoding=encoding) as handle:
        for line in handle:
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1].strip().upper()
                continue
            match = re.match(r"^(\d{1,9})\s*=(.*)$", line)
            if match and section == "STRING":
                texts.setdefault(int(match.group(1)), []).append((path, match.group(2).strip()))
    return texts


def conversions(text):
    return [m.group(1) for m in PRINTF.finditer(text) if m.group(1)]


def qt_marks(text):
    return sorted(set(QT_MARK.findall(re.sub(r"%%", "", text))))


def untranslated_words(text):
    """Latin words of a Chinese text that are not on the allow-list."""
    stripped = PRINTF.sub(" ", text)
    stripped = QT_MARK.sub(" ", stripped)
    stripped = re.sub(r"\\[nt\\]", " ", stripped)
    words = re.findall(r"[A-Za-z][A-Za-z_]*", stripped)
    return [w for w in words if w not in LATIN_ALLOWED and w.rstrip("_") not in LATIN_ALLOWED]


def source_files(root, folders):
    for folder in folders:
        for directory, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = [d for d in dirs if d not in ("tests", "fuzz")]
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(directory, name)


def strip_comment(line):
    # Drops a trailing // comment and the contents of string literals, so
    # neither numbers in prose nor in texts count as ids.
    out, in_string, i = [], False, 0
    while i < len(line):
        c = line[i]
        if in_string:
            if c == "\\":
                i += 2
                continue
            if c == '"':
                in_string = False
                out.append('"')
        elif c == '"':
            in_string = True
            out.append('"')
        elif line.startswith("//", i):
            break
        else:
            out.append(c)
        i += 1
    return "".join(out)


def used_ids(root, family, known):
    """(id, file, line, program format or None) of every id the sources ask for."""
    calls = "|".join(sorted(set(family["calls"]), key=len, reverse=True))
    call = re.compile(r"\b(?:%s)\(([^()]*)" % calls)
    fmt_call = re.compile(r"\bFormatLangText\(\s*(\d{5})\s*,\s*\"((?:[^\"\\]|\\.)*)\"")
    found = []
    for path in source_files(root, family["sources"]):
        with open(path, encoding="utf-8", errors="replace") as handle:
            for number, raw in enumerate(handle, 1):
                for match in fmt_call.finditer(raw):
                    found.append((int(match.group(1)), path, number, match.group(2)))
                line = strip_comment(raw)
                line = COMPUTED_BASE.sub(" ", line)
                literals = [int(m.group(1)) for m in LITERAL.finditer(line)]
                if not literals:
                    continue
                in_calls = set()
                for match in call.finditer(line):
                    in_calls.update(int(m.group(1)) for m in LITERAL.finditer(match.group(1)))
                # A number beside known text ids on the same line (a table
                # row, a choice of two texts) is taken for a text id too.
                beside_known = any(n in known for n in literals)
                for value in literals:
                    if value in in_calls or beside_known:
                        if any(lo <= value <= hi for lo, hi in NOT_TEXT_RANGES) or value in NOT_TEXT_NUMBERS:
                            continue
                        found.append((value, path, number, None))
    return found


def check_family(root, family, misses):
    languages = {}
    for language, relative in family["langs"].items():
        path = os.path.join(root, relative)
        if family["format"] == "txt":
            texts = read_txt_folder(path)
        else:
            texts = read_ini(path, family["encoding"][language])
        if texts is None:
            misses.append("%s: the %s texts of the %s are missing" % (relative, language, family["name"]))
            texts = {}
        languages[language] = texts

    def where(language, text_id):
        entries = languages[language].get(text_id)
        return entries[0][0] if entries else family["langs"][language]

    for language, texts in languages.items():
        for text_id, entries in sorted(texts.items()):
            if len(entries) > 1:
                files = ", ".join(sorted({os.path.relpath(f, root) for f, _ in entries}))
                misses.append("%s: id %d is given %d times (the first wins)" % (files, text_id, len(entries)))

    all_ids = set()
    for texts in languages.values():
        all_ids.update(texts)
    for text_id in sorted(all_ids):
        present = {lang: texts[text_id][0] for lang, texts in languages.items() if text_id in texts}
        for language in languages:
            if language not in present:
                other = next(iter(present.values()))[0]
                misses.append("%s: id %d has no %s text (it is in %s)" % (
                    family["langs"][language], text_id, language, os.path.relpath(other, root)))
        english = present.get("english")
        chinese = present.get("chinese")
        if english and CJK.search(english[1]):
            misses.append("%s: id %d: English text holds Chinese characters: %s" % (
                os.path.relpath(english[0], root), text_id, english[1]))
        if chinese and not CJK.search(chinese[1]):
            words = untranslated_words(chinese[1])
            if words:
                misses.append("%s: id %d: Chinese text is left in English (%s): %s" % (
                    os.path.relpath(chinese[0], root), text_id, " ".join(words), chinese[1]))
        if chinese and not family.get("ascii_punctuation"):
            touching = ASCII_PUNCTUATION.search(ACCELERATOR.sub("", chinese[1]))
            if touching:
                misses.append("%s: id %d: Chinese text with ASCII punctuation (\"%s\"): %s" % (
                    os.path.relpath(chinese[0], root), text_id, touching.group(0), chinese[1]))
        if english and chinese:
            if conversions(english[1]) != conversions(chinese[1]):
                misses.append("%s: id %d: the conversions %s differ from the English %s" % (
                    os.path.relpath(chinese[0], root), text_id, conversions(chinese[1]), conversions(english[1])))
            if qt_marks(english[1]) != qt_marks(chinese[1]):
                misses.append("%s: id %d: the place markers %s differ from the English %s" % (
                    os.path.relpath(chinese[0], root), text_id, qt_marks(chinese[1]), qt_marks(english[1])))

    for text_id, path, number, program_format in used_ids(root, family, all_ids):
        location = "%s:%d" % (os.path.relpath(path, root), number)
        for language, texts in languages.items():
            if text_id not in texts:
                misses.append("%s: id %d has no %s text in %s" % (location, text_id, language,
                                                                 family["langs"][language]))
            elif program_format is not None:
                wanted = conversions(program_format.encode().decode("unicode_escape"))
                text = texts[text_id][0][1]
                if conversions(text) != wanted:
                    misses.append("%s: id %d: the %s text's conversions %s do not match the program's %s" % (
                        location, text_id, language, conversions(text), wanted))


def check_tree(root):
    misses = []
    for family in FAMILIES:
        check_family(root, family, misses)
    return misses


def self_test():
    """The check finds each kind of miss in a small tree made for it."""
    import tempfile

    with tempfile.TemporaryDirectory() as root:
        def write(relative, text, encoding="utf-8"):
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding=encoding) as handle:
                handle.write(text)

        write("resources/Language/english/a.txt", "10001=Vehicle\n10002=\u8f66\u8f86\n10003=%d of %s\n10005=One\n")
        write("resources/Language/english/b.txt", "10005=Two\n")
        write("resources/Language/chinese/a.txt", "10001=\u8f66\u8f86\n10002=Vehicle list\n10003=%s / %d\n"
              "10005=\u4e00\n10006=GPS\n10008=\u8f66\u8f86:\n10010=\u8f66(&V)\n")
        write("resources/Language/english/c.txt", "10008=Vehicle:\n10010=&Vehicle\n")
        write("client/w.cpp", "void F() { GetLangText(10001); GetLangText(10004); Cmd(32001, 10009);\n"
              "    auto t = T(10001); // 10007 in a comment is no use\n"
              "    FormatLangText(10001, \"%d\", 3); }\n")
        misses = check_tree(root)
        expected = [
            "id 10002: English text holds Chinese characters",
            "id 10002: Chinese text is left in English (Vehicle list)",
            "id 10003: the conversions ['s', 'd'] differ from the English ['d', 's']",
            "id 10008: Chinese text with ASCII punctuation",
            "id 10005 is given 2 times",
            "id 10006 has no english text",
            "client/w.cpp:1: id 10004 has no english text",
            "client/w.cpp:1: id 10004 has no chinese text",
            "client/w.cpp:3: id 10001: the english text's conversions [] do not match the program's ['d']",
            # beside a command id on its line: a text id the tree lacks
            "client/w.cpp:1: id 10009 has no english text",
        ]
        failed = [e for e in expected if not any(e in m for m in misses)]
        # Neither a number in a comment nor a command id is a text id.
        # Nor is an accelerator's "(&V)" ASCII punctuation to mend.
        unexpected = [m for m in misses if "10007" in m or "32001" in m or "10010" in m]
        for e in failed:
            print("self-test: not found: " + e)
        for m in unexpected:
            print("self-test: wrongly reported: " + m)
        if failed or unexpected:
            print("\n".join(misses))
            return 1
    print("check-language: the self-test finds every kind of miss")
    return 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = os.path.abspath(sys.argv[1])
    misses = check_tree(root)
    # Each miss once, in a stable order.
    seen = set()
    for miss in misses:
        if miss not in seen:
            seen.add(miss)
            print(miss)
    if misses:
        print("%d language miss(es)" % len(seen))
        return 1
    print("language files: every text present in every language")
    return 0


if __name__ == "__main__":
    sys.exit(main())
