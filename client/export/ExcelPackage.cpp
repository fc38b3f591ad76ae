/*
 * Finds, inside a workbook's zip package, the names of the parts that hold the active sheet and
 * its shared strings. Control runs from the package's relationships to the workbook part, then
 * through the workbook's own relationships to the sheet, with each target resolved to a path from
 * the package root. A missing relationship falls back to a conventional name, while a damaged
 * relationships part ends the search. Elements and attributes are matched by local name, so the
 * prefix a writer chose does not matter.
 */
#include "client/export/ExcelPackage.h"

#include <cstring>
#include <map>
#include <vector>

namespace xlsxpkg {

// The result points into name and lives only as long as it does.
const char* LocalName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool IsNamed(const pugi::xml_node& node, const char* local)
{
    return node.type() == pugi::node_element && std::strcmp(LocalName(node.name()), local) == 0;
}

pugi::xml_node Child(const pugi::xml_node& node, const char* local)
{
    for (pugi::xml_node child : node.children())
        if (IsNamed(child, local))
            return child;
    return {};
}

// The prefix must be present or absent as asked: on a sheet element, prefixed = true finds r:id
// and passes over a plain id.
pugi::xml_attribute Attribute(const pugi::xml_node& node, const char* local, bool prefixed)
{
    for (pugi::xml_attribute a : node.attributes()) {
        const char* name = a.name();
        bool hasPrefix = std::strchr(name, ':') != nullptr;
        if (hasPrefix == prefixed && std::strcmp(LocalName(name), local) == 0)
            return a;
    }
    return {};
}

namespace {

// The parser's options for every part; a document type declaration is
// parsed only to refuse the part that holds one.
constexpr unsigned kPartParse = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype;

// The top level is enough, because a document type can only stand before the root element. Without
// parse_doctype in the options pugixml would drop the node and this loop would see nothing.
bool HoldsNoDoctype(const pugi::xml_document& doc)
{
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_doctype)
            return false;
    return true;
}

} // namespace

bool ParseXml(const std::string& bytes, pugi::xml_document& doc)
{
    return doc.load_buffer(bytes.data(), bytes.size(), kPartParse) && HoldsNoDoctype(doc);
}

bool EndsWith(const char* text, const char* tail)
{
    size_t a = std::strlen(text), b = std::strlen(tail);
    // The length test comes first, or text + a - b would point before the text.
    return a >= b && std::strcmp(text + a - b, tail) == 0;
}

// On false, column and row may hold partial values, so use them only after true.
bool ParseCellRef(const char* ref, int& column, int& row)
{
    column = 0;
    row = 0;
    const char* p = ref;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        // Base 26 with A as 1, where | 0x20 folds upper case to lower: "BC" gives 2, then 2 * 26 +
        // 3 = 55.
        column = column * 26 + ((*p | 0x20) - 'a' + 1);
        // Tested after every letter, so a long run of letters stops before the int can overflow;
        // "XFD" is 16384, the last column accepted.
        if (column > kSheetMaxColumns)
            return false;
        ++p;
    }
    if (*p == '$')
        ++p;
    if (p == ref || *p < '0' || *p > '9')
        return false;
    while (*p >= '0' && *p <= '9') {
        row = row * 10 + (*p - '0');
        if (row > kSheetMaxRows)
            return false;
        ++p;
    }
    // Row 0 and trailing characters are refused, so a range such as "A1:B2" fails at the colon.
    return *p == 0 && row >= 1;
}

namespace {

// Resolves a relationship target against the folder of the part that names
// it; "/..." is from the package root.
std::string ResolveTarget(const std::string& partFolder, const std::string& target)
{
    std::vector<std::string> parts;
    std::string path = target.empty() || target[0] != '/' ? partFolder + target : target.substr(1);
    size_t start = 0;
    // With <= an empty path still gets one pass, whose empty piece is dropped; the last piece sets
    // start past size() and ends the loop.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        std::string piece = path.substr(start, slash - start);
        if (piece == "..") {
            // A ".." at the root is ignored, so the result cannot climb out of the package.
            if (!parts.empty())
                parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out += '/';
        out += p;
    }
    return out;
}

std::string FolderOf(const std::string& part)
{
    // The slash is kept so that a name can be appended directly; a part at the root gives an empty
    // folder.
    size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Relationship id -> part, and the first part of a type ending in typeTail.
struct Relationships {
    std::map<std::string, std::string> byId;
    std::map<std::string, std::string> byTypeTail;
};

// False with bad untouched means there is no relationships part, which callers tolerate. bad is
// only ever set here, so the caller must start it as false.
bool ReadRelationships(ZipReader& zip, const std::string& part, Relationships& rels, bool& bad)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty part name gives the
    // package's own "_rels/.rels".
    std::string relsName = FolderOf(part) + "_rels/" + part.substr(FolderOf(part).size()) + ".rels";
    std::string bytes;
    auto result = zip.Read(relsName, bytes, kExcelMaxFramePartBytes);
    if (result == ZipReader::Part::Bad) {
        bad = true;
        return false;
    }
    if (result == ZipReader::Part::Missing)
        return false;
    pugi::xml_document doc;
    // A part whose stated size is above the limit also ends here: Read leaves bytes empty, and
    // empty input does not parse.
    if (!ParseXml(bytes, doc)) {
        bad = true;
        return false;
    }
    pugi::xml_node root = doc.document_element();
    for (pugi::xml_node rel : root.children()) {
        if (!IsNamed(rel, "Relationship"))
            continue;
        std::string target = ResolveTarget(FolderOf(part), Attribute(rel, "Target").value());
        // A repeated Id keeps the last target, while byTypeTail below keeps the first of its type.
        rels.byId[Attribute(rel, "Id").value()] = target;
        const char* type = Attribute(rel, "Type").value();
        for (const char* tail : {"/officeDocument", "/sharedStrings", "/worksheet"})
            if (EndsWith(type, tail) && !rels.byTypeTail.count(tail))
                rels.byTypeTail[tail] = target;
    }
    return true;
}

} // namespace

bool ParseXmlInPlace(std::string& bytes, pugi::xml_document& doc)
{
    // The parser rewrites the buffer as it goes, so bytes no longer holds the original text and
    // must stay alive and unchanged while doc is used.
    return doc.load_buffer_inplace(bytes.data(), bytes.size(), kPartParse) && HoldsNoDoctype(doc);
}

// Both names are set only when the result is true. The parts themselves are not opened here, so a
// caller can still find one missing.
bool FindSheetParts(ZipReader& zip, std::string* sheetPart, std::string* stringsPart)
{
    bool bad = false;
    std::string workbookPart = "xl/workbook.xml";
    Relationships packageRels;
    if (ReadRelationships(zip, "", packageRels, bad) && packageRels.byTypeTail.count("/officeDocument"))
        workbookPart = packageRels.byTypeTail["/officeDocument"];
    if (bad)
        return false;

    std::string bytes;
    if (zip.Read(workbookPart, bytes, kExcelMaxFramePartBytes) != ZipReader::Part::Read)
        return false;
    pugi::xml_document workbook;
    if (!ParseXml(bytes, workbook))
        return false;
    pugi::xml_node root = workbook.document_element();
    Relationships rels;
    // The result is ignored on purpose: without relationships the maps stay empty and the
    // conventional names below apply.
    ReadRelationships(zip, workbookPart, rels, bad);
    if (bad)
        return false;

    // The active sheet: the workbook view's tab, counted over every sheet.
    int activeTab = 0;
    if (pugi::xml_node view = Child(Child(root, "bookViews"), "workbookView"))
        activeTab = Attribute(view, "activeTab").as_int(0);
    std::vector<std::string> sheetIds;
    for (pugi::xml_node s : Child(root, "sheets").children())
        if (IsNamed(s, "sheet"))
            sheetIds.push_back(Attribute(s, "id", true).value());
    if (sheetIds.empty())
        return false;
    if (activeTab < 0 || activeTab >= static_cast<int>(sheetIds.size()))
        activeTab = 0;
    // activeTab counts from 0 and the fallback names from 1: tab 1 of "xl/workbook.xml" becomes
    // "xl/worksheets/sheet2.xml".
    auto sheet = rels.byId.find(sheetIds[static_cast<size_t>(activeTab)]);
    *sheetPart = sheet != rels.byId.end()
                     ? sheet->second
                     : FolderOf(workbookPart) + "worksheets/sheet" + std::to_string(activeTab + 1) + ".xml";
    *stringsPart = rels.byTypeTail.count("/sharedStrings") ? rels.byTypeTail["/sharedStrings"]
                                                           : FolderOf(workbookPart) + "sharedStrings.xml";
    return true;
}

} // namespace xlsxpkg
