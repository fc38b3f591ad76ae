#!/usr/bin/python3
# A second independent reader of the workbooks the list export writes:
# openpyxl, as a spreadsheet program's scripts would read them. Prints the
# active sheet's rows as JSON like read_xlsx.py: a list of rows, each a list
# of cell texts from column A, empty cells as "" and none after a row's last
# text. openpyxl hands the format's _xHHHH_ escapes over as they are stored:
# they are undone here, as a spreadsheet program does. Exit status 1 when
# the workbook does not read, 3 when openpyxl is not installed for this
# interpreter, 4 when a cell holds anything but text.
import json
import re
import sys

try:
    import openpyxl
except ImportError:
    sys.exit(3)


def unescape(text):
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def main(path):
    book = openpyxl.load_workbook(path, read_only=True)
    rows = []
    for row in book.active.iter_rows(values_only=True):
        cells = list(row)
        while cells and cells[-1] is None:
            cells.pop()
        for value in cells:
            if value is not None and not isinstance(value, str):
                print("a cell holds %r, not a text" % (value,), file=sys.stderr)
                sys.exit(4)
        rows.append(["" if value is None else unescape(value) for value in cells])
    book.close()
    json.dump(rows, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    try:
        main(sys.argv[1])
    except Exception as error:  # any failure to read is a finding
        print(error, file=sys.stderr)
        sys.exit(1)
