/*
 * Keeps the operator's saved accounts as an XML tree and as two parallel lists, where row i of
 * m_accounts and row i of m_nodes are the same entry. Open comes first, since it sets the path
 * that Reload uses. Add and Delete change the tree, save it and keep both lists in step; when
 * saving fails, Reload goes back to what the file holds.
 */
#include "client/core/CLocalUserList.h"

#include "base/AtomicFile.h"
#include "client/core/CZuqClientApp.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

constexpr char kAccountsPath[] = "config//userlist//userinfo";
constexpr char kListPath[] = "config//userlist";

// True for anything stat can reach, which lets Open tell a file that does not parse from one that
// is absent.
bool FileExists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

bool CopyTemplate(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    AtomicWriteOptions options;
    // The file could appear between Open's check and this write, so the writer is asked to create
    // only, not replace.
    options.createOnly = true;
    return WriteFileAtomically(to, bytes.str(), options);
}

// The first child element of each field an account has, found in one pass
// over the entry's children (what a look-up by name per field finds).
struct Fields {
    XmlNode name, user, server, linkType, version, password;
};

Fields FindFields(XmlNode entry)
{
    // Pairs each element name with a pointer to the member that receives it, so a new field needs
    // an entry here and in Fields.
    static constexpr std::pair<const char*, XmlNode Fields::*> kNames[] = {
        {"name", &Fields::name},          {"user", &Fields::user},       {"server", &Fields::server},
        {"logintype", &Fields::linkType}, {"version", &Fields::version}, {"password", &Fields::password}};
    Fields fields;
    for (XmlNode child = entry.first_child(); child; child = child.next_sibling()) {
        for (const auto& [name, field] : kNames) {
            if (std::strcmp(child.name(), name) == 0) {
                // With two "user" children the first one counts. The break ends only the name
                // search; the walk over the children goes on.
                if (!(fields.*field))
                    fields.*field = child;
                break;
            }
        }
    }
    return fields;
}

// The field's text cut to its limit; empty when there is no such field.
std::string Text(XmlNode field, size_t chars)
{
    std::string value;
    if (field)
        CXml::GetText(field, &value, chars + 1);
    return value;
}

} // namespace

CLocalUserList::OpenResult CLocalUserList::Open(const std::string& file, const std::string& templateFile)
{
    m_file = file;
    m_loaded = m_xml.Load(file.c_str()) == 1;
    OpenResult result = OpenResult::Loaded;
    if (!m_loaded) {
        if (FileExists(file)) {
            // Never replace what the operator has: a file that does not
            // parse stays as it is.
            m_accounts.clear();
            m_nodes.clear();
            return OpenResult::Unreadable;
        }
        // The second load runs only after a successful copy, and its result is stored in m_loaded
        // within the condition.
        if (!CopyTemplate(templateFile, file) || !(m_loaded = m_xml.Load(file.c_str()) == 1)) {
            m_accounts.clear();
            m_nodes.clear();
            return OpenResult::Missing;
        }
        result = OpenResult::FromTemplate;
    }
    ReadAccounts();
    return result;
}

void CLocalUserList::ReadAccounts()
{
    // m_nodes refers to entries of the tree just loaded, so every successful load must be followed
    // by this rebuild.
    m_accounts.clear();
    m_nodes.clear();
    const XmlNodeList entries = m_xml.SelectNodes(kAccountsPath);
    m_accounts.reserve(entries.size());
    m_nodes.reserve(entries.size());
    for (XmlNode node : entries) {
        const Fields fields = FindFields(node);
        LocalAccount account;
        account.name = Text(fields.name, kNameChars);
        // Entries without a name get no row but stay in the file. A row is therefore not a
        // position in the XML: entries A, unnamed, B become rows 0 and 1.
        if (account.name.empty())
            continue;
        account.user = Text(fields.user, kUserChars);
        account.server = Text(fields.server, kServerChars);
        account.linkType = fields.linkType ? CXml::GetTextInt(fields.linkType) : 0;
        account.version = fields.version ? CXml::GetTextInt(fields.version) : 0;
        // Held unscrambled in memory; Add scrambles it again for the file.
        account.password = UnscramblePassword(Text(fields.password, kPasswordChars));
        m_accounts.push_back(std::move(account));
        m_nodes.push_back(node);
    }
}

bool CLocalUserList::Reload()
{
    // Unlike Open, this does not fall back to the template: a failed load leaves the lists empty
    // and the object not loaded.
    m_loaded = m_xml.Load(m_file.c_str()) == 1;
    if (!m_loaded) {
        m_accounts.clear();
        m_nodes.clear();
        return false;
    }
    ReadAccounts();
    return true;
}

bool CLocalUserList::CanAdd() const
{
    return m_loaded && m_xml.SelectNode(kListPath);
}

bool CLocalUserList::Add(const LocalAccount& input)
{
    if (!m_loaded)
        return false;
    XmlNode list = m_xml.SelectNode(kListPath);
    XmlNode node = CXml::CreateChild(list, "userinfo");
    if (!node)
        return false;
    // Works on a copy cut to the limits, so that the name, user and server in the new row match
    // what a later load would read back.
    LocalAccount account = input;
    account.name = Utf8CutChars(account.name, kNameChars);
    account.user = Utf8CutChars(account.user, kUserChars);
    account.server = Utf8CutChars(account.server, kServerChars);
    account.password = Utf8CutChars(account.password, kPasswordChars);
    CXml::SetValue(node, "name", account.name, true);
    CXml::SetValue(node, "user", account.user, true);
    CXml::SetValue(node, "server", account.server, true);
    CXml::SetValueInt(node, "logintype", account.linkType, false);
    CXml::SetValueInt(node, "version", account.version, false);
    CXml::SetValue(node, "password", ScramblePassword(account.password), true);
    if (!m_xml.Save()) {
        // Loading again drops the unsaved node from the tree, so a later save cannot write it
        // after all.
        Reload();
        return false;
    }
    // The same rule as in ReadAccounts: a nameless entry is saved but gets no row.
    if (!account.name.empty()) {
        m_accounts.push_back(account);
        m_nodes.push_back(node);
    }
    return true;
}

bool CLocalUserList::Delete(const std::vector<int>& rows)
{
    if (!m_loaded)
        return false;
    // Rows outside the list and duplicates are dropped first: with three accounts, {2, 0, 2, 9}
    // becomes {0, 2}. If nothing remains, the call succeeds without writing the file.
    std::vector<int> sorted;
    for (int row : rows)
        if (row >= 0 && static_cast<size_t>(row) < m_nodes.size())
            sorted.push_back(row);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.empty())
        return true;
    // Goes from the highest row down, because each erase shifts the rows after it. With {0, 2},
    // erasing row 0 first would move the entry meant by 2 to row 1.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        // Copied out before the erase below, which removes the list's own element.
        XmlNode node = m_nodes[static_cast<size_t>(*it)];
        node.parent().remove_child(node);
        m_nodes.erase(m_nodes.begin() + *it);
        m_accounts.erase(m_accounts.begin() + *it);
    }
    if (!m_xml.Save()) {
        // The rows are already gone from memory here; loading the file again brings them back if
        // it can be read.
        Reload();
        return false;
    }
    return true;
}
