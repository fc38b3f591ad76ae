/*
 * Builds a table from numeric ids to texts out of a folder's files and copies single texts into
 * the caller's buffers. LoadLanguage empties the table, sorts the folder's .txt names and feeds
 * the files line by line through ParseLine into m_texts. GetText then works from that table alone,
 * without touching the files. The set-up and tear-down functions keep no state; the table belongs
 * to the interface object.
 */
#include "platform/verbane/Verbane.h"

#include "base/CodePage.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// One pass from left to right takes an escaped backslash as a pair, so the three characters \\n
// give a backslash and an n, not a line break. An unknown escape such as \q keeps both characters,
// and a lone backslash at the end stays.
std::string Unescape(const std::string& raw)
{
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 >= raw.size()) {
            out += raw[i];
            continue;
        }
        char next = raw[++i];
        if (next == 'n')
            out += '\n';
        else if (next == 't')
            out += '\t';
        else if (next == '\\')
            out += '\\';
        else {
            out += '\\';
            out += next;
        }
    }
    return out;
}

// Parses "<id>=<text>"; false for any other line.
bool ParseLine(const std::string& line, int* id, std::string* text)
{
    size_t eq = line.find('=');
    // At most nine digits: 999999999 still fits an int, so the sum below cannot overflow.
    if (eq == 0 || eq == std::string::npos || eq > 9)
        return false;
    int value = 0;
    for (size_t i = 0; i < eq; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        value = value * 10 + (line[i] - '0');
    }
    std::string raw = line.substr(eq + 1);
    if (!raw.empty() && raw.back() == '\r')
        raw.pop_back();
    std::string unescaped = Unescape(raw);
    // Cut after unescaping, so the limit counts the bytes stored and cannot halve an escape.
    unescaped.resize(Utf8PrefixBytes(unescaped, kMaxLanguageTextBytes));
    *id = value;
    *text = std::move(unescaped);
    return true;
}

std::vector<std::string> TextFilesOf(const std::string& folder)
{
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return files;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
            files.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; sorting decides which file's text wins for an id given in two.
    std::sort(files.begin(), files.end());
    return files;
}

class CLanguage : public ILanguage {
public:
    void Release() override { delete this; }

    int LoadLanguage(const char* folder) override
    {
        // Cleared before the folder is checked, so a failed load leaves no old texts behind.
        m_texts.clear();
        if (!folder)
            return 1;
        std::string base = folder;
        if (!base.empty() && base.back() != '/')
            base += '/';
        std::vector<std::string> files = TextFilesOf(base);
        for (const std::string& name : files)
            LoadFile(base + name);
        return files.empty() ? 1 : 0;
    }

    int GetText(int id, char* out, int* size) override
    {
        if (!out || !size || *size < 1)
            return 2;
        auto it = m_texts.find(id);
        if (it == m_texts.end()) {
            out[0] = 0;
            *size = 0;
            return 1;
        }
        size_t n = Utf8PrefixBytes(it->second, static_cast<size_t>(*size) - 1);
        memcpy(out, it->second.data(), n);
        out[n] = 0;
        *size = static_cast<int>(n);
        return 0;
    }

private:
    void LoadFile(const std::string& path)
    {
        // Read at most the limit, so a huge file cannot exhaust memory.
        std::ifstream in(path, std::ios::binary);
        std::string bytes(kMaxLanguageFileBytes, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A file that cannot be opened gives a count of 0, and the loop below does not run.
        bytes.resize(static_cast<size_t>(in.gcount()));
        size_t pos = 0;
        while (pos < bytes.size()) {
            size_t nl = bytes.find('\n', pos);
            if (nl == std::string::npos)
                nl = bytes.size();
            std::string line = bytes.substr(pos, nl - pos);
            pos = nl + 1;
            if (line.empty() || line[0] == '#')
                continue;
            int id = 0;
            std::string text;
            if (ParseLine(line, &id, &text))
                m_texts.emplace(id, std::move(text)); // the first text of an id stays
        }
    }

    std::map<int, std::string> m_texts;
};

} // namespace

int Language_API_Initialize(int)
{
    return 0;
}

void Language_API_Uninitialize() {}

// The caller owns the new object and ends it with Release; the protected destructor of ILanguage
// rules out a plain delete.
int Language_API_CreateInterface(ILanguage** out, int)
{
    if (!out)
        return 1;
    *out = new CLanguage();
    return 0;
}
