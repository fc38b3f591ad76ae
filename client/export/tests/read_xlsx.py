#!/usr/bin/python3
# An independent reader of the workbooks the list export writes (Python's
# zipfile and XML parser only): prints the first worksheet's rows as JSON,
# a list of rows, each a list of cell texts from column A. Exit status 1
# when a part does not parse.
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"


def unescape(text):
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def item_text(item):
    return "".join(t.text or "" for t in item.iter(NS + "t"))


def column_number(ref):
    number = 0
    for c in re.match(r"[A-Z]+", ref).group(0):
        number = number * 26 + ord(c) - 64
    return number


def main(path):
    with zipfile.ZipFile(path) as book:
        for name in book.namelist():
            if name.endswith(".xml") or name.endswith(".rels"):
                ET.fromstring(book.read(name))
        strings = []
        if "xl/sharedStrings.xml" in book.namelist():
            root = ET.fromstring(book.read("xl/sharedStrings.xml"))
            strings = [unescape(item_text(si)) for si in root.iter(NS + "si")]
        sheet = ET.fromstring(book.read("xl/worksheets/sheet1.xml"))
    rows = []
    for row in sheet.iter(NS + "row"):
        cells = []
        for c in row.iter(NS + "c"):
            column = column_number(c.get("r"))
            while len(cells) < column - 1:
                cells.append("")
            v = c.find(NS + "v")
            if c.get("t") == "s":
                cells.append(strings[int(v.text)])
            elif c.get("t") == "inlineStr":
                cells.append(unescape(item_text(c.find(NS + "is"))))
            else:
                cells.append(v.text if v is not None else "")
        rows.append(cells)
    json.dump(rows, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    try:
        main(sys.argv[1])
    except Exception as error:  # any failure to read is a finding
        print(error, file=sys.stderr)
        sys.exit(1)
