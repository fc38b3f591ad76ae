// The local account list: login accounts kept on the workstation in the
// data folder's "LocalUser.xml" (root config, one userlist, one userinfo
// per account in the order added, each with name, user, server (CDATA),
// logintype, version (decimal) and password (scrambled, CDATA)).
//
// Every change is saved at once. A save that fails leaves the file as it
// was, and the list is read again from it, so what is shown is what the
// file holds. A file that exists but does not parse is never written.
// User-interface thread only.
#pragma once

#include "client/core/CXml.h"

#include <string>
#include <vector>

struct LocalAccount {
    std::string name;
    std::string user;
    std::string password; // in clear
    std::string server;   // host or host:port
    int linkType = 0;
    int version = 0; // 1: the older protocol family
};

class CLocalUserList {
public:
    enum class OpenResult {
        Loaded,       // the file was read
        FromTemplate, // the file was missing and the template copied over it
        Unreadable,   // the file exists but does not parse: left untouched, no adding
        Missing,      // neither the file nor the template could be read
    };

    // Limits of the account's fields, in characters. The password is kept
    // whole up to the stored-password limit.
    static constexpr size_t kNameChars = 127, kUserChars = 31, kServerChars = 127, kPasswordChars = 259;

    OpenResult Open(const std::string& file, const std::string& templateFile);
    const std::vector<LocalAccount>& Accounts() const { return m_accounts; }
    // The document has a config/userlist to add to.
    bool CanAdd() const;
    // Appends the account (fields cut to their limits) and saves. False when
    // it could not be added or saved; the list then holds what the file holds.
    bool Add(const LocalAccount& account);
    // Removes the accounts of these rows (indices into Accounts()) and saves
    // once. False when the save failed (nothing removed).
    bool Delete(const std::vector<int>& rows);
    const std::string& FileName() const { return m_file; }

private:
    void ReadAccounts();
    bool Reload();

    XmlExtern m_xml;
    std::string m_file;
    bool m_loaded = false;
    std::vector<LocalAccount> m_accounts;
    std::vector<XmlNode> m_nodes; // each listed row's own userinfo element
};
