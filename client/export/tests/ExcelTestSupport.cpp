/*
 * Builds small workbooks on disk for tests, reads them back, and offers a read-only Qt table over
 * lists of texts. MinimalWorkbook composes name and XML pairs in memory; WritePackage deflates
 * such pairs into a zip file, and ReadPart unpacks one entry again. ReadAll runs the importer with
 * RecordRow as its callback, and a vector passed through the untyped user pointer collects the
 * rows.
 */
#include "client/export/tests/ExcelTestSupport.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdlib>
#include <string>

QVariant CTextTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const QStringList& row = m_rows[size_t(index.row())];
    // The column is held against this row's own length, not the header count: with three headers
    // and a row of two texts, column 2 gives an empty string, not an invalid QVariant.
    return index.column() < row.size() ? row[index.column()] : QString();
}

QVariant CTextTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
        return {};
    return m_headers[section];
}

void RecordRow(int rowCount, int rowIndex, QString* cells, void* user, int argument)
{
    // The texts are copied out, so the record does not depend on the caller's array after the
    // call. The array must hold at least kExcelRowCells strings.
    QStringList texts;
    for (int i = 0; i < kExcelRowCells; ++i)
        texts << cells[i];
    static_cast<std::vector<ReadCall>*>(user)->push_back({rowCount, rowIndex, texts, user, argument});
}

std::pair<int, std::vector<ReadCall>> ReadAll(const QString& path)
{
    std::vector<ReadCall> calls;
    ExcelOperate excel;
    // RecordRow casts the third argument back to this vector type, so the two must change
    // together. The user pointer kept in each ReadCall is the address of this local, good for
    // comparing during the read but not for use after the return.
    int result = excel.ImportExcel(path, RecordRow, &calls, 7);
    return {result, calls};
}

bool WritePackage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const auto& [name, bytes] : parts) {
        zip_fileinfo info{};
        // Once ok is false, the && skips every later minizip call, while the loop still runs out
        // to zipClose. The last argument asks for zip64 sizes when the part's length does not fit
        // in 32 bits.
        ok = ok && zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6,
                                         bytes.size() > 0xffffffffu) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands left of the && so that it runs after a failed part too: it releases the
    // handle.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

std::vector<std::pair<std::string, std::string>>
MinimalWorkbook(const std::string& sheetData, const std::vector<std::string>& strings, int activeTab, int sheets)
{
    const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string book = "<?xml version=\"1.0\"?><workbook "
                       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                       ns + "\"><bookViews><workbookView activeTab=\"" + std::to_string(activeTab) +
                       "\"/></bookViews><sheets>";
    std::string rels = "<?xml version=\"1.0\"?><Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<std::pair<std::string, std::string>> parts;
    // Sheet numbers start at 1 but activeTab at 0: with activeTab 1 and two sheets, sheet2.xml
    // gets sheetData and sheet1.xml the marker.
    for (int i = 1; i <= sheets; ++i) {
        std::string n = std::to_string(i);
        book += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + ns + "/worksheet\" Target=\"worksheets/sheet" + n +
                ".xml\"/>";
        // Only the active sheet carries the data; the others one marker cell.
        std::string data = i == activeTab + 1 ? sheetData : "<row r=\"2\"><c r=\"A2\" t=\"str\"><v>other</v></c></row>";
        parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                         "<?xml version=\"1.0\"?><worksheet "
                         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                             data + "</sheetData></worksheet>"});
    }
    book += "</sheets></workbook>";
    rels += "<Relationship Id=\"rIdS\" Type=\"" + ns +
            "/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/></Relationships>";
    std::string sst =
        "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // Each string goes in as raw markup, without escaping: "<t>Bus</t>" becomes
    // "<si><t>Bus</t></si>", and a cell names it by its place, from 0.
    for (const auto& s : strings)
        sst += "<si>" + s + "</si>";
    sst += "</sst>";
    parts.push_back({"_rels/.rels", "<?xml version=\"1.0\"?><Relationships "
                                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                    "<Relationship Id=\"rId1\" Type=\"" +
                                        ns + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    parts.push_back({"xl/workbook.xml", book});
    parts.push_back({"xl/_rels/workbook.xml.rels", rels});
    // The order matters to callers: HostileWorkbooks.cpp replaces the first part as the sheet and
    // the last as the shared strings.
    parts.push_back({"xl/sharedStrings.xml", sst});
    return parts;
}

std::string MakeTempFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/zuq_excel_XXXXXX";
    // mkdtemp overwrites the X's in templ's own buffer and returns a pointer into it, hence the
    // copy on return.
    char* made = mkdtemp(templ.data());
    return made ? std::string(made) : std::string();
}

std::string ReadPart(const std::string& path, const std::string& part)
{
    unzFile zip = unzOpen64(path.c_str());
    std::string bytes;
    if (!zip)
        return bytes;
    if (unzLocateFile(zip, part.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[4096];
        int n;
        // A count of 0 is the part's end and a negative one an error; both end the loop.
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, size_t(n));
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return bytes;
}
