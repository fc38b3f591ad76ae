#include "client/core/CXml.h"

#include "base/AtomicFile.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>

namespace {

// A buffer of the parser's allocator: the document takes it over and
// parses in place, so the file's bytes are neither copied nor touched twice.
struct ParserFree {
    void operator()(char* bytes) const { pugi::get_memory_deallocation_function()(bytes); }
};
using ParserBytes = std::unique_ptr<char, ParserFree>;

ParserBytes ParserBuffer(size_t size)
{
    return ParserBytes(static_cast<char*>(pugi::get_memory_allocation_function()(size > 0 ? size : 1)));
}

// The file's bytes, read straight into a parser's buffer; false when it is
// not a regular file, cannot be read or is larger than the limit (also
// when it grew past the limit while read).
bool ReadWholeFile(const char* path, ParserBytes* bytes, size_t* size)
{
    // Not blocking: a pipe is refused by its type, not waited on.
    const int file = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return false;
    struct stat info {};
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<size_t>(info.st_size) > CXml::kMaxFileBytes) {
        close(file);
        return false;
    }
    // One byte more than its size, so a file that grew is seen.
    size_t capacity = static_cast<size_t>(info.st_size) + 1, used = 0;
    ParserBytes buffer = ParserBuffer(capacity);
    bool ok = buffer != nullptr;
    while (ok) {
        if (used == capacity) {
            if (capacity > CXml::kMaxFileBytes) {
                ok = false;
                break;
            }
            const size_t larger = std::min(capacity * 2, CXml::kMaxFileBytes + 1);
            ParserBytes grown = ParserBuffer(larger);
            if (!grown) {
                ok = false;
                break;
            }
            std::memcpy(grown.get(), buffer.get(), used);
            buffer = std::move(grown);
            capacity = larger;
        }
        const ssize_t n = read(file, buffer.get() + used, capacity - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        used += static_cast<size_t>(n);
    }
    close(file);
    if (!ok || used > CXml::kMaxFileBytes)
        return false;
    *bytes = std::move(buffer);
    *size = used;
    return true;
}

// The pseudo-attributes of the XML declaration at the start of bytes (after
// a UTF-8 byte order mark), in order; empty when there is none.
std::vector<std::pair<std::string, std::string>> DeclarationAttributes(std::string_view bytes)
{
    std::vector<std::pair<std::string, std::string>> attributes;
    size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (bytes.compare(at, 6, "<?xml ") != 0 && bytes.compare(at, 6, "<?xml\t") != 0 &&
        bytes.compare(at, 6, "<?xml\r") != 0 && bytes.compare(at, 6, "<?xml\n") != 0)
        return {};
    const size_t end = bytes.find("?>", at);
    if (end == std::string::npos)
        return {};
    at += 5;
    auto blank = [&](size_t i) { return bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'; };
    while (at < end) {
        while (at < end && blank(at))
            ++at;
        const size_t nameStart = at;
        while (at < end && !blank(at) && bytes[at] != '=')
            ++at;
        const std::string name(bytes.substr(nameStart, at - nameStart));
        while (at < end && blank(at))
            ++at;
        if (name.empty() || at >= end || bytes[at] != '=')
            break;
        ++at;
        while (at < end && blank(at))
            ++at;
        if (at >= end || (bytes[at] != '"' && bytes[at] != '\''))
            break;
        const size_t close = bytes.find(bytes[at], at + 1);
        if (close == std::string::npos || close > end)
            break;
        attributes.emplace_back(name, std::string(bytes.substr(at + 1, close - at - 1)));
        at = close + 1;
    }
    return attributes;
}

// The encoding the XML declaration names, lower case; empty when none.
std::string DeclaredEncoding(std::string_view bytes)
{
    for (const auto& [name, value] : DeclarationAttributes(bytes)) {
        if (name != "encoding")
            continue;
        std::string lower = value;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return lower;
    }
    return {};
}

// The document's declaration written anew at its start: the first
// declaration's version and standalone kept, encoding UTF-8 (what Save
// writes), nothing else; any other declaration dropped.
void DeclareUtf8(pugi::xml_document& doc)
{
    std::string version = "1.0", standalone;
    bool first = true;
    for (pugi::xml_node node = doc.first_child(); node;) {
        const pugi::xml_node next = node.next_sibling();
        if (node.type() == pugi::node_declaration) {
            if (first) {
                version = node.attribute("version").value();
                standalone = node.attribute("standalone").value();
                first = false;
            }
            doc.remove_child(node);
        }
        node = next;
    }
    pugi::xml_node declaration = doc.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value(version == "1.1" ? "1.1" : "1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    if (standalone == "yes" || standalone == "no")
        declaration.append_attribute("standalone").set_value(standalone.c_str());
}

// How deep elements nest (the root element is 1), walked by the parser's
// own loop (no recursion); stops counting past limit.
class DepthWalk : public pugi::xml_tree_walker {
public:
    explicit DepthWalk(size_t limit) : m_limit(limit) {}
    bool for_each(pugi::xml_node& node) override
    {
        if (node.type() == pugi::node_element)
            m_deepest = std::max(m_deepest, static_cast<size_t>(depth()) + 1);
        return m_deepest <= m_limit;
    }
    size_t m_deepest = 0;

private:
    size_t m_limit;
};

size_t NestingDepth(pugi::xml_node root, size_t limit)
{
    DepthWalk walk(limit);
    root.traverse(walk);
    return walk.m_deepest;
}

bool IsUnicodeOrAscii(const std::string& encoding)
{
    return encoding.empty() || encoding == "utf-8" || encoding == "utf8" || encoding.rfind("utf-16", 0) == 0 ||
           encoding.rfind("utf-32", 0) == 0 || encoding == "us-ascii" || encoding == "ascii" ||
           encoding == "iso-8859-1" || encoding == "latin1";
}

// The bytes of another encoding as UTF-8; false when iconv does not know
// the encoding. A byte that does not decode (a stray byte, a character cut
// off at the end) becomes U+FFFD and the rest decodes on; *repaired counts
// them.
bool ToUtf8(const std::string& encoding, std::string_view bytes, std::string* out, size_t* repaired)
{
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Each input byte gives at most 4 bytes of UTF-8 (or 3 of U+FFFD).
    out->assign(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* dest = out->data();
    size_t destLeft = out->size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dest, &destLeft) != static_cast<size_t>(-1))
            break;
        if ((errno != EILSEQ && errno != EINVAL) || destLeft < 3)
            break; // E2BIG: not with room for 4 bytes a byte
        // The byte that does not decode, and the state that came with it.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::memcpy(dest, "\xEF\xBF\xBD", 3);
        dest += 3;
        destLeft -= 3;
        ++in;
        --inLeft;
        ++*repaired;
    }
    iconv_close(cd);
    if (inLeft != 0)
        return false;
    out->resize(out->size() - destLeft);
    return true;
}

// Texts as a saved file gives them back: a carriage return as a line feed
// (the writer puts it out raw, a reader takes a raw one as a line feed),
// and no text of white space alone (a reader drops it; one written as
// character references survives the first reading only). Walked without
// recursion.
void NormalizeTexts(pugi::xml_node root)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            // Read in place; a text is copied only when it has a carriage return.
            const char* value = node.value();
            if (std::strchr(value, '\r')) {
                std::string text = value;
                std::replace(text.begin(), text.end(), '\r', '\n');
                node.set_value(text.c_str());
                value = node.value();
            }
            if (node.type() == pugi::node_pcdata && value[std::strspn(value, " \t\n")] == '\0') {
                pugi::xml_node gone = node;
                while (node && !node.next_sibling() && node != root)
                    node = node.parent();
                const bool end = !node || node == root;
                const pugi::xml_node next = end ? pugi::xml_node() : node.next_sibling();
                gone.parent().remove_child(gone);
                if (end)
                    break;
                node = next;
                continue;
            }
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling() && node != root)
            node = node.parent();
        if (!node || node == root)
            break;
        node = node.next_sibling();
    }
}

// The length of the UTF-8 character at text[at]; 0 when the bytes there
// start none (a stray continuation byte, a byte no UTF-8 holds, a cut or
// overlong sequence, a surrogate, a code point above U+10FFFF).
size_t Utf8CharAt(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    return length;
}

// The text with each byte that starts no UTF-8 character replaced by
// U+FFFD; false (out untouched) when the text is valid UTF-8 as it is.
bool RepairUtf8(std::string_view text, std::string* out)
{
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = Utf8CharAt(text, at);
        if (length == 0)
            break;
        at += length;
    }
    if (at == text.size())
        return false;
    out->assign(text.substr(0, at));
    while (at < text.size()) {
        const size_t length = Utf8CharAt(text, at);
        if (length == 0) {
            out->append("\xEF\xBF\xBD");
            ++at;
        } else {
            out->append(text.substr(at, length));
            at += length;
        }
    }
    return true;
}

// Every name and text of the document made valid UTF-8 (RepairUtf8), walked
// without recursion: whatever the file held, the document holds no text a
// reader of UTF-8 stumbles on, and a save writes none. The count of names
// and texts repaired.
size_t RepairTexts(pugi::xml_node root)
{
    size_t repaired = 0;
    std::string fixed;
    auto repairName = [&](auto item) {
        if (RepairUtf8(item.name(), &fixed)) {
            item.set_name(fixed.c_str());
            ++repaired;
        }
    };
    auto repairValue = [&](auto item) {
        if (RepairUtf8(item.value(), &fixed)) {
            item.set_value(fixed.c_str());
            ++repaired;
        }
    };
    pugi::xml_node node = root.first_child();
    while (node) {
        repairName(node);
        repairValue(node);
        for (pugi::xml_attribute attribute : node.attributes()) {
            repairName(attribute);
            repairValue(attribute);
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling() && node != root)
            node = node.parent();
        if (!node || node == root)
            break;
        node = node.next_sibling();
    }
    return repaired;
}

// The text and CDATA under node, in document order, walked without
// recursion.
void AppendText(pugi::xml_node node, std::string* out)
{
    pugi::xml_node child = node.first_child();
    while (child) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out->append(child.value());
        if (child.type() == pugi::node_element && child.first_child()) {
            child = child.first_child();
            continue;
        }
        while (child && !child.next_sibling() && child != node)
            child = child.parent();
        if (!child || child == node)
            break;
        child = child.next_sibling();
    }
}

} // namespace

std::string Utf8CutChars(const std::string& text, size_t max)
{
    size_t chars = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (chars == max)
            return text.substr(0, i);
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t more = lead >= 0xF0 && lead <= 0xF7   ? 3
                            : lead >= 0xE0 && lead <= 0xEF ? 2
                            : lead >= 0xC0 && lead <= 0xDF ? 1
                                                           : 0;
        ++i;
        for (size_t k = 0; k < more && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++k)
            ++i;
        ++chars;
    }
    return text;
}

CXml::CXml() = default;

CXml::~CXml()
{
    m_fileName.clear();
}

int CXml::Load(const char* path)
{
    if (!path || !*path) {
        m_loadError = "no file name";
        return 0;
    }
    ParserBytes bytes;
    size_t size = 0;
    if (!ReadWholeFile(path, &bytes, &size)) {
        m_loadError = "the file cannot be read or is larger than 16 MiB";
        return 0;
    }
    if (!Parse(bytes.release(), size))
        return 0;
    m_fileName = path;
    return 1;
}

int CXml::LoadBytes(const std::string& input)
{
    if (input.size() > kMaxFileBytes) {
        m_loadError = "the file is larger than 16 MiB";
        return 0;
    }
    ParserBytes bytes = ParserBuffer(input.size());
    if (!bytes) {
        m_loadError = "out of memory";
        return 0;
    }
    std::memcpy(bytes.get(), input.data(), input.size());
    return Parse(bytes.release(), input.size());
}

int CXml::Parse(char* owned, size_t size)
{
    ParserBytes input(owned);
    // The bytes as they are, or their UTF-8 in a buffer of their own.
    const std::string encoding = DeclaredEncoding(std::string_view(input.get(), size));
    pugi::xml_encoding parseAs = pugi::encoding_auto;
    size_t repaired = 0;
    if (!IsUnicodeOrAscii(encoding)) {
        std::string utf8;
        if (!ToUtf8(encoding, std::string_view(input.get(), size), &utf8, &repaired)) {
            m_loadError = "the encoding it declares is unknown (" + encoding + ")";
            return 0;
        }
        input = ParserBuffer(utf8.size());
        if (!input) {
            m_loadError = "out of memory";
            return 0;
        }
        std::memcpy(input.get(), utf8.data(), utf8.size());
        size = utf8.size();
        parseAs = pugi::encoding_utf8;
    }
    // Only a character reference (&#...;) leaves a carriage return or a
    // text of white space alone after the parse (the parser turns line
    // ends into line feeds and drops such texts as written); looked for
    // before the parse changes the bytes.
    const bool references = std::string_view(input.get(), size).find("&#") != std::string_view::npos;
    pugi::xml_document parsed;
    // The document owns the buffer from here, whether or not it parses.
    const pugi::xml_parse_result result =
        parsed.load_buffer_inplace_own(input.release(), size, pugi::parse_default | pugi::parse_declaration, parseAs);
    if (!result) {
        m_loadError = std::string("not XML: ") + result.description() + " at byte " + std::to_string(result.offset);
        return 0;
    }
    if (NestingDepth(parsed, kMaxDepth) > kMaxDepth) {
        m_loadError = "elements nested deeper than " + std::to_string(kMaxDepth);
        return 0;
    }
    // A stray byte in a text of a file said to be UTF-8 (or a lone
    // surrogate of UTF-16) is repaired here, never kept as it came: the
    // rest of the file loads as it is.
    repaired += RepairTexts(parsed);
    // The search above holds for text whose ASCII bytes are ASCII; text of
    // other encodings (UTF-16, UTF-32) is walked whole.
    const bool asciiBytes = result.encoding == pugi::encoding_utf8 || result.encoding == pugi::encoding_latin1;
    if (references || !asciiBytes)
        NormalizeTexts(parsed);
    // Saving writes UTF-8, so the declaration says so from now on.
    DeclareUtf8(parsed);
    m_doc = std::move(parsed);
    m_loadError.clear();
    m_repairedTexts = repaired;
    return 1;
}

std::string CXml::SavedBytes()
{
    DeclareUtf8(m_doc);
    std::ostringstream out;
    m_doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

int CXml::Save(const char* path)
{
    const std::string target = path ? std::string(path) : m_fileName;
    if (target.empty())
        return 0;
    return WriteFileAtomically(target, SavedBytes()) ? 1 : 0;
}

XmlNode CXml::SelectNode(const char* xpath) const
{
    if (!xpath)
        return {};
    try {
        return m_doc.select_node(xpath).node();
    } catch (const pugi::xpath_exception&) {
        return {};
    }
}

XmlNodeList CXml::SelectNodes(const char* xpath) const
{
    XmlNodeList list;
    if (!xpath)
        return list;
    try {
        for (const pugi::xpath_node& found : m_doc.select_nodes(xpath))
            if (found.node())
                list.push_back(found.node());
    } catch (const pugi::xpath_exception&) {
        list.clear();
    }
    return list;
}

XmlNode CXml::GetItem(const XmlNodeList& list, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return {};
    return list[static_cast<size_t>(index)];
}

XmlNode CXml::GetNodeAt(const char* xpath, int index) const
{
    return GetItem(SelectNodes(xpath), index);
}

XmlNode CXml::FindChild(XmlNode node, const char* name)
{
    if (!node || !name)
        return {};
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (std::strcmp(child.name(), name) == 0)
            return child;
    return {};
}

XmlNode CXml::CreateChild(XmlNode node, const char* name)
{
    if (!node || !name || !*name)
        return {};
    return node.append_child(name);
}

int CXml::GetValue(XmlNode node, const char* key, std::string* out, size_t size, const char* def)
{
    const XmlNode child = FindChild(node, key);
    if (!child || !out)
        return 0;
    GetText(child, out, size, def);
    return 1;
}

void CXml::GetText(XmlNode element, std::string* out, size_t size, const char* def)
{
    std::string text;
    const XmlNode first = element.first_child();
    const pugi::xml_node_type type = first.type();
    if ((type == pugi::node_pcdata || type == pugi::node_cdata) && !first.next_sibling())
        text = first.value(); // the usual element: one text, taken as it is
    else
        AppendText(element, &text);
    if (text.empty() && def)
        text = def;
    // A text of no more bytes than the limit has no more characters either.
    const size_t limit = size > 0 ? size - 1 : 0;
    if (text.size() > limit)
        text = Utf8CutChars(text, limit);
    *out = std::move(text);
}

int CXml::GetValueInt(XmlNode node, const char* key, int def)
{
    const XmlNode child = FindChild(node, key);
    return child ? GetTextInt(child) : def;
}

int CXml::GetTextInt(XmlNode element)
{
    std::string text;
    GetText(element, &text, 64);
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value == 0)
        value = std::strtol(text.c_str(), nullptr, 16);
    return static_cast<int>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

int CXml::SetValue(XmlNode node, const char* key, const std::string& text, bool cdata)
{
    XmlNode child = FindChild(node, key);
    if (!child)
        child = CreateChild(node, key);
    if (!child)
        return 0;
    while (child.first_child())
        child.remove_child(child.first_child());
    std::string stored = text;
    std::replace(stored.begin(), stored.end(), '\r', '\n');
    child.append_child(cdata ? pugi::node_cdata : pugi::node_pcdata).set_value(stored.c_str());
    return 1;
}

int CXml::SetValueInt(XmlNode node, const char* key, int value, bool hex)
{
    char text[32];
    std::snprintf(text, sizeof text, hex ? "0x%X" : "%d", value);
    return SetValue(node, key, text, false);
}

int CXml::RemoveNode(const char* xpath, int index)
{
    if (!xpath || std::strlen(xpath) > kMaxPathChars)
        return 0;
    XmlNode node = GetNodeAt(xpath, index);
    if (!node)
        return 0;
    // The node's own parent: a parent path made by cutting the XPath could
    // name another node than the one holding it.
    XmlNode parent = node.parent();
    return parent && parent.remove_child(node) ? 1 : 0;
}
