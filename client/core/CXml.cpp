#include "CXml.h"

#include "AtomicFile.h"

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

bool ReadWholeFile(const char* path, std::string* bytes)
{
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<size_t>(info.st_size) > CXml::kMaxFileBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    *bytes = all.str();
    return bytes->size() <= CXml::kMaxFileBytes;
}

// The encoding the XML declaration names, lower case; empty when none.
std::string DeclaredEncoding(const std::string& bytes)
{
    size_t start = 0;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    if (bytes.compare(start, 5, "<?xml") != 0)
        return {};
    const size_t end = bytes.find("?>", start);
    if (end == std::string::npos)
        return {};
    const std::string decl = bytes.substr(start, end - start);
    const size_t key = decl.find("encoding");
    if (key == std::string::npos)
        return {};
    size_t quote = decl.find_first_of("\"'", key);
    if (quote == std::string::npos)
        return {};
    const size_t close = decl.find(decl[quote], quote + 1);
    if (close == std::string::npos)
        return {};
    std::string name = decl.substr(quote + 1, close - quote - 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

bool IsUnicodeOrAscii(const std::string& encoding)
{
    return encoding.empty() || encoding == "utf-8" || encoding == "utf8" || encoding.rfind("utf-16", 0) == 0 ||
           encoding.rfind("utf-32", 0) == 0 || encoding == "us-ascii" || encoding == "ascii" ||
           encoding == "iso-8859-1" || encoding == "latin1";
}

// The bytes of another encoding as UTF-8; false when iconv does not know
// the encoding or the bytes do not decode.
bool ToUtf8(const std::string& encoding, const std::string& bytes, std::string* out)
{
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out->assign(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* dest = out->data();
    size_t destLeft = out->size();
    const size_t rc = iconv(cd, &in, &inLeft, &dest, &destLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || inLeft != 0)
        return false;
    out->resize(out->size() - destLeft);
    return true;
}

void AppendText(pugi::xml_node node, std::string* out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out->append(child.value());
        else if (child.type() == pugi::node_element)
            AppendText(child, out);
    }
}

} // namespace

std::string Utf8CutChars(const std::string& text, size_t max)
{
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == max)
                return text.substr(0, i);
            ++chars;
        }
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
    if (!path || !*path)
        return 0;
    std::string bytes;
    if (!ReadWholeFile(path, &bytes))
        return 0;
    const std::string encoding = DeclaredEncoding(bytes);
    pugi::xml_encoding parseAs = pugi::encoding_auto;
    if (!IsUnicodeOrAscii(encoding)) {
        std::string utf8;
        if (!ToUtf8(encoding, bytes, &utf8))
            return 0;
        bytes.swap(utf8);
        parseAs = pugi::encoding_utf8;
    }
    pugi::xml_document parsed;
    const pugi::xml_parse_result result =
        parsed.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration, parseAs);
    if (!result)
        return 0;
    // Saving writes UTF-8, so the declaration says so from now on.
    for (pugi::xml_node node = parsed.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_declaration && node.attribute("encoding"))
            node.attribute("encoding").set_value("UTF-8");
    }
    m_doc.reset(parsed);
    m_fileName = path;
    return 1;
}

int CXml::Save(const char* path)
{
    const std::string target = path ? std::string(path) : m_fileName;
    if (target.empty())
        return 0;
    std::ostringstream out;
    m_doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return WriteFileAtomically(target, out.str()) ? 1 : 0;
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
    std::string text;
    AppendText(child, &text);
    if (text.empty() && def)
        text = def;
    *out = Utf8CutChars(text, size > 0 ? size - 1 : 0);
    return 1;
}

int CXml::GetValueInt(XmlNode node, const char* key, int def)
{
    std::string text;
    if (!GetValue(node, key, &text, 64))
        return def;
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
    child.append_child(cdata ? pugi::node_cdata : pugi::node_pcdata).set_value(text.c_str());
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
