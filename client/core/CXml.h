// A thin XML document wrapper: loads and saves one file and reads and writes
// the texts of named child elements, selecting nodes by XPath (pugixml).
// The local account list is its user.
//
// Texts are UTF-8 in memory; limits are counted in characters and a cut
// never splits one. A file that declares another encoding (GB2312, GBK...)
// is read through iconv (a byte that does not decode becomes U+FFFD); saving always writes UTF-8 and declares it (the
// declaration is written anew: version, encoding, standalone), so a saved
// file always loads again. A name or text that is not valid UTF-8 once
// decoded (a stray byte in a file said to be UTF-8, a lone surrogate of
// UTF-16) is repaired at load, each byte that starts no character as
// U+FFFD, and the rest of the file loads as it is: a stray byte costs the
// operator one character, never the file. A document nested deeper than kMaxDepth
// elements is refused, so no walk over a hostile file runs deep. A carriage
// return in a text is held as a line feed (what a saved file gives back).
// Saving goes through a temporary file and a rename: a failed save leaves
// the old file as it was.
//
// One object belongs to one window on the user-interface thread.
#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <vector>

using XmlNode = pugi::xml_node; // a null node is "none"
using XmlNodeList = std::vector<pugi::xml_node>;

class CXml {
public:
    CXml();
    virtual ~CXml();
    CXml(const CXml&) = delete;
    CXml& operator=(const CXml&) = delete;

    // 1 when the file exists and parses; its name is then kept for Save.
    // 0 otherwise, with the document and the kept name as they were.
    // Files above kMaxFileBytes are refused. LoadError() says why a load
    // failed.
    int Load(const char* path);
    // Load from bytes in memory (the file's bytes); no name is kept.
    int LoadBytes(const std::string& bytes);
    const std::string& LoadError() const { return m_loadError; }
    // The bytes and texts the last load repaired (a stray byte).
    size_t RepairedTexts() const { return m_repairedTexts; }
    // The document as Save writes it.
    std::string SavedBytes();
    // Writes the document to path, or to the kept name when path is null.
    // 1 on success; 0 when there is no name or the write failed (the old
    // file is left as it was).
    int Save(const char* path = nullptr);

    XmlNode SelectNode(const char* xpath) const;
    XmlNodeList SelectNodes(const char* xpath) const;
    static int GetCount(const XmlNodeList& list) { return static_cast<int>(list.size()); }
    static XmlNode GetItem(const XmlNodeList& list, int index);
    XmlNode GetNodeAt(const char* xpath, int index) const;
    // The first child element of that exact name, or none.
    static XmlNode FindChild(XmlNode node, const char* name);
    // A new element appended as the node's last child; none for a null node.
    static XmlNode CreateChild(XmlNode node, const char* name);

    // 1 when the node has a child element named key: *out gets its text
    // (CDATA included) cut to size - 1 characters, or def when the text is
    // empty and def is given. 0, *out untouched, when there is none.
    static int GetValue(XmlNode node, const char* key, std::string* out, size_t size, const char* def = nullptr);
    // The key's decimal value; when that is 0, its value read as
    // hexadecimal ("0x1A" 26, "abc" 2748). def when there is no such child.
    static int GetValueInt(XmlNode node, const char* key, int def = 0);
    // The same for the element itself: its text as GetValue gives a child's,
    // and its value as GetValueInt reads it.
    static void GetText(XmlNode element, std::string* out, size_t size, const char* def = nullptr);
    static int GetTextInt(XmlNode element);
    // Finds or creates the child element key and sets its text, as a single
    // CDATA section when cdata is set. 0 when there is no element.
    static int SetValue(XmlNode node, const char* key, const std::string& text, bool cdata);
    static int SetValueInt(XmlNode node, const char* key, int value, bool hex);

    // Removes the index-th node the XPath selects from its parent. 1 when
    // removed. Paths are at most 259 characters.
    int RemoveNode(const char* xpath, int index);

    const std::string& GetFileName() const { return m_fileName; }

    static constexpr size_t kMaxFileBytes = 16u << 20;
    static constexpr size_t kMaxPathChars = 259;
    static constexpr size_t kMaxDepth = 256;

protected:
    // Parses the bytes of a buffer from the parser's allocator, which it
    // takes over (whether or not they parse); as Load otherwise.
    int Parse(char* owned, size_t size);

    pugi::xml_document m_doc;
    std::string m_fileName;
    std::string m_loadError;
    size_t m_repairedTexts = 0;
};

// The form the client instantiates.
class XmlExtern : public CXml {
public:
    XmlExtern() = default;
    ~XmlExtern() override = default;
};

// The first max characters of a UTF-8 text. A lead byte and the
// continuation bytes it announces are one character; any other byte (a
// stray continuation byte, a byte no UTF-8 holds) counts as one.
std::string Utf8CutChars(const std::string& text, size_t max);
