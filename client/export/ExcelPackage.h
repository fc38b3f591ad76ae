// The workbook package as the spreadsheet reader and the export's check
// read it: the zip parts (minizip), their XML (pugixml), the relationships
// that lead from the package to the active sheet. Internal to
// zuq_client_excel.
#pragma once

#include "client/export/ExcelLimits.h"
#include "client/export/XlsRecords.h"

#include <QByteArray>

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <pugixml.hpp>
#include <set>
#include <string>

namespace xlsxpkg {

// An element or attribute name without its namespace prefix.
const char* LocalName(const char* name);
// node is an element of that local name, whatever its prefix.
bool IsNamed(const pugi::xml_node& node, const char* local);
// The first child element of that local name.
pugi::xml_node Child(const pugi::xml_node& node, const char* local);
// The attribute of that local name, whatever its prefix (plain "id" only when
// wanted without a prefix).
pugi::xml_attribute Attribute(const pugi::xml_node& node, const char* local, bool prefixed = false);

// A part that declares a document type (and with it entities) is refused:
// no workbook writer puts one there.
bool ParseXml(const std::string& bytes, pugi::xml_document& doc);
// The same, parsed in place: the document points into bytes.
bool ParseXmlInPlace(std::string& bytes, pugi::xml_document& doc);
bool EndsWith(const char* text, const char* tail);

// Sheet limits of the format.
constexpr int kSheetMaxRows = kXlsMaxSheetRows;
constexpr int kSheetMaxColumns = 16384;

// "BC12" into column 55 and row 12; false for anything else.
bool ParseCellRef(const char* ref, int& column, int& row);

// Where a deflated part lies in a package and what it unpacks to, as a
// reader of the file while it was written found it.
struct PartSeen {
    std::string name;
    unsigned long long dataOffset = 0; // its deflated bytes, from the file's start
    unsigned long long packedBytes = 0;
    unsigned long long bytes = 0; // unpacked
    unsigned long crc = 0;
};

// Reads the parts of a package. maxPartBytes bounds what a part unpacks to:
// the import passes kExcelMaxPartBytes, the check of a workbook just
// written the bound of what its writer can make of the cells (a part read
// piece by piece is never held whole). A part read whole (Read) is held in
// memory, so it is bounded by kExcelMaxPartBytes as well.
class ZipReader {
public:
    ZipReader(const QByteArray& path, long long maxPartBytes)
        : m_zip(unzOpen64(path.constData())), m_maxPartBytes(maxPartBytes)
    {
    }
    ~ZipReader()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool IsOpen() const { return m_zip != nullptr; }

    enum class Part { Read, Missing, Bad, TooLarge };

    // Unpacks one part: Missing when there is none, TooLarge when it
    // unpacks to more than the limit (at most maxBytes, and the reader's
    // own), Bad when it is encrypted or damaged.
    Part Read(const std::string& name, std::string& bytes, long long maxBytes = kExcelMaxPartBytes)
    {
        bytes.clear();
        return ReadPieces(
            name, bytes, [](std::string&, bool) { return true; }, true, maxBytes);
    }

    // Unpacks one part piece by piece: after each piece, take(pending, last)
    // is given the bytes unpacked and not taken yet (it erases those it
    // takes; last when the part is whole) and false stops the read as Bad.
    // whole: take keeps every byte, and pending is sized for the part at
    // once (at most maxBytes). The part is Read only when it is stored or
    // deflated, and what it unpacks to has the size and the checksum its
    // headers state (minizip checks the checksum only when the stated size
    // was reached): what take was given of any other is not the part.
    template <typename Take>
    Part ReadPieces(const std::string& name, std::string& pending, Take take, bool whole = false,
                    long long maxBytes = kExcelMaxPartBytes)
    {
        pending.clear();
        const long long limit = whole ? std::min({m_maxPartBytes, kExcelMaxPartBytes, maxBytes}) : m_maxPartBytes;
        if (unzLocateFile(m_zip, name.c_str(), 2) != UNZ_OK)
            return Part::Missing;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return Part::Bad;
        if ((info.flag & 1) != 0)
            return Part::Bad;
        // Stored bytes are the part itself: as many as it unpacks to.
        if (info.compression_method != Z_DEFLATED &&
            (info.compression_method != 0 || info.compressed_size != info.uncompressed_size))
            return Part::Bad;
        if (info.uncompressed_size > static_cast<ZPOS64_T>(limit))
            return Part::TooLarge;
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return Part::Bad;
        constexpr size_t kPiece = 65536;
        if (whole)
            pending.reserve(size_t(info.uncompressed_size) + kPiece);
        bool ok = true;
        bool tooLarge = false;
        unsigned long long total = 0;
        uLong crc = crc32(0, nullptr, 0);
        for (;;) {
            const size_t at = pending.size();
            pending.resize(at + kPiece);
            const int n = unzReadCurrentFile(m_zip, pending.data() + at, unsigned(kPiece));
            pending.resize(at + size_t(std::max(n, 0)));
            if (n < 0) {
                ok = false;
                break;
            }
            total += unsigned(n);
            if (total > info.uncompressed_size) {
                ok = false; // the stated size was a lie
                tooLarge = total > static_cast<unsigned long long>(limit);
                break;
            }
            crc = crc32(crc, reinterpret_cast<const Bytef*>(pending.data() + at), unsigned(n));
            // The part ends where its stated size does, with its checksum.
            const bool last = n == 0;
            if (last && (total != info.uncompressed_size || crc != info.crc)) {
                ok = false;
                break;
            }
            if (!take(pending, last)) {
                ok = false;
                break;
            }
            if (last)
                break;
        }
        if (unzCloseCurrentFile(m_zip) != UNZ_OK)
            ok = false;
        if (ok)
            m_read.insert(name);
        return ok ? Part::Read : tooLarge ? Part::TooLarge : Part::Bad;
    }

    // The package's directory and the part's local header agree with what
    // was seen of the part (its place, sizes and checksum, deflated, not
    // encrypted, not above the size limit): the part reads as it was seen.
    // It counts among the parts read.
    bool HoldsAsSeen(const PartSeen& seen)
    {
        if (unzLocateFile(m_zip, seen.name.c_str(), 2) != UNZ_OK)
            return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        if ((info.flag & 1) != 0 || info.compression_method != Z_DEFLATED || info.crc != seen.crc ||
            info.compressed_size != seen.packedBytes || info.uncompressed_size != seen.bytes ||
            info.uncompressed_size > static_cast<ZPOS64_T>(m_maxPartBytes))
            return false;
        // Opening the part checks its local header against the directory.
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return false;
        const bool placed = unzGetCurrentFileZStreamPos64(m_zip) == seen.dataOffset;
        if (unzCloseCurrentFile(m_zip) != UNZ_OK || !placed)
            return false;
        m_read.insert(seen.name);
        return true;
    }

    // The parts Read unpacked whole, checksums included.
    const std::set<std::string>& PartsRead() const { return m_read; }

    // Every part of the package unpacks (checksums included), and each XML
    // part parses; the parts named in `checked` were read and parsed
    // already and are not done again.
    bool EveryPartReads(const std::set<std::string>& checked = {})
    {
        for (int at = unzGoToFirstFile(m_zip); at == UNZ_OK; at = unzGoToNextFile(m_zip)) {
            char name[512] = {};
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(m_zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
                return false;
            if (checked.count(name))
                continue;
            std::string bytes;
            if (Read(name, bytes) != Part::Read)
                return false;
            if (EndsWith(name, ".xml") || EndsWith(name, ".rels")) {
                pugi::xml_document doc;
                if (!ParseXml(bytes, doc))
                    return false;
            }
        }
        return true;
    }

private:
    unzFile m_zip;
    long long m_maxPartBytes;
    std::set<std::string> m_read;
};

// The parts that hold the active sheet: the sheet part and the shared
// strings part (which a workbook may leave out). False when a part that
// leads to them is missing or damaged.
bool FindSheetParts(ZipReader& zip, std::string* sheetPart, std::string* stringsPart);

} // namespace xlsxpkg
