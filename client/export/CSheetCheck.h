// The check of a workbook WriteList wrote, before it replaces anything:
// the texts handed to the writer, kept as hashes, against what the written
// package holds. The writer does not check every write of its parts (a full
// disk or a file-size limit can leave a part cut inside a sound package).
// Internal to zuq_client_excel.
#pragma once

#include "client/export/ExcelPackage.h"

#include <QByteArray>

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

// The texts WriteList hands the writer, one a cell, row by row from sheet
// row 1 and column A: each kept as a hash of its UTF-8 bytes, the form the
// workbook stores it in (the format's _xHHHH_ escapes included).
struct WrittenCells {
    int rows = 0;
    int columns = 0;
    std::vector<uint64_t> hashes;
    long long textBytes = 0;       // the UTF-8 bytes of every text
    long long largestRowBytes = 0; // those of the row that has most
};

uint64_t TextHash(std::string_view text);

// The most bytes the writer's sheet part of these cells can unpack to: its
// frame (the part's head and tail), each row's and each cell's markup, and
// each text byte escaped at the most (a control character as _xHHHH_). It
// grows with what was written (at most the format's rows by the columns
// written), whatever an import of untrusted files takes.
long long WrittenPartBound(const WrittenCells& written);
// The same of one row of the most text, the most a run of rows waits for
// its end.
long long WrittenRowBound(const WrittenCells& written);

// Checks a sheet part's cells against the texts written. The part is taken
// piece by piece as it unpacks, and its rows a run of whole rows at a time
// (a row ends at a "</row>" in the bytes: no text or attribute value holds
// a "<"), so no document of the whole sheet is ever built; what is left of
// the part without those rows is parsed as one document at the end, and
// rows in it are checked the same way. What it holds stays within the
// part's frame and one row, however long the part: more is not the part
// written.
class CSheetCheck {
public:
    // strings: the hashes of the shared strings' texts, by index.
    CSheetCheck(const WrittenCells& written, const std::vector<uint64_t>& strings);

    // The next piece of the part: takes (erases) from pending what it
    // checked; last when the part is whole. False when the part is not the
    // one written.
    bool Take(std::string& pending, bool last);

    // The part without the rows taken: a sound document whose rows (if any
    // were left in it) are checked too; then every text written that is not
    // empty was found.
    bool Finish();

private:
    bool TakeRows(char* bytes, size_t size);
    bool CheckRow(const pugi::xml_node& row);
    uint64_t ItemHash(const pugi::xml_node& item);

    enum class Stage { Head, Rows, Tail };
    const WrittenCells& m_written;
    const std::vector<uint64_t>& m_strings;
    const uint64_t m_emptyHash = TextHash({});
    std::vector<char> m_seen;
    const size_t m_frameLimit;
    const size_t m_rowLimit;
    size_t m_expected = 0;
    size_t m_found = 0;
    int m_row = 0;
    Stage m_stage = Stage::Head;
    std::string m_rest; // the part without the rows taken
    std::string m_text;
    pugi::xml_document m_rows;
};

// The workbook at path is whole and its active sheet holds exactly the
// cells written: every part unpacks with its checksum and every XML part
// parses; every cell of the sheet is one written, at its place, with the
// text written, and every text written that is not empty is there.
// checked: a part a CSheetCheck (without shared strings) accepted while the
// file was written, and where it was seen; when the package holds the
// active sheet there, as seen, the part is not unpacked again. A part may
// unpack to WrittenPartBound(written) at most.
bool WorkbookHoldsCells(const QByteArray& path, const WrittenCells& written,
                        const xlsxpkg::PartSeen* checked = nullptr);
