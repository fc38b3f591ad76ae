#!/usr/bin/python3
# Writes sample.xls, the .xls workbook the spreadsheet reader's test reads
# back (Debian python3-xlwt). Run it from this folder:
#   /usr/bin/python3 make_sample_xls.py
# Sheet "Marks": a header row, then four data rows with a text, an integer,
# a fraction, a Chinese text and a text with an apostrophe; a second sheet
# the reader does not read.
import xlwt

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Marks")
rows = [
    ["Name", "Count", "Value", "Place"],
    ["alpha", 1, 0.5, "北京"],
    ["beta", 22, 1.25, "O'Hare"],
    ["gamma", 333, -7.0, ""],
    ["delta", 4444, 1e-05, "end"],
]
for r, row in enumerate(rows):
    for c, value in enumerate(row):
        if value != "":
            sheet.write(r, c, value)
other = book.add_sheet("Other")
other.write(0, 0, "not read")
book.save("sample.xls")
