/*
 * Edits ini text as a list of lines, each kept with its own line end, so joining them again gives
 * back the bytes that were read. Nothing is indexed: a lookup parses the line texts again, finds
 * the section line first and then searches its keys up to the next section line, and an edit
 * changes, inserts or erases lines at those positions. The free functions build a short-lived
 * profile, load the file into it, then query it or edit and save it, under one mutex for the whole
 * trip. Since they keep no parsed state between calls, a change another program makes to the file
 * is seen by the next call.
 */
#include "base/CPrivateProfile.h"

#include "base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Not recursive: a function holding it must not call another that locks it. ReadInt, WriteString
// and GetPrivateProfileIntA therefore take no lock and leave that to the function they forward to.
std::mutex g_profileMutex; // serialises every read and read-modify-write

// Compares with fixed ASCII characters, so the locale plays no part and a byte above 0x7F is never
// taken for a blank.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const std::string& a, const std::string& b)
{
    // Folding never changes a length, so unequal sizes settle the matter, and b[i] stays in range
    // below.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

bool HasLineBreak(const std::string& text)
{
    return text.find('\n') != std::string::npos || text.find('\r') != std::string::npos;
}

// The section name of a "[name]" line, or false when the line is none.
bool ParseSectionLine(const std::string& line, std::string* name)
{
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    if (start >= line.size() || line[start] != '[')
        return false;
    size_t close = line.rfind(']');
    // Without a "]" the name runs to the end of the line, so "[Main" opens section Main. With
    // several, the last one closes the name and the text after it is ignored: "[a]b] x" names
    // "a]b".
    size_t end = (close == std::string::npos || close < start) ? line.size() : close;
    *name = Trim(line.substr(start + 1, end - start - 1));
    return true;
}

bool IsCommentOrBlank(const std::string& line)
{
    std::string t = Trim(line);
    return t.empty() || t[0] == ';';
}

// Key name and raw value text of a "key=value" line; a line without "="
// is a key with an empty value.
void SplitKeyLine(const std::string& line, std::string* key, std::string* value)
{
    // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c".
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
        *key = Trim(line);
        value->clear();
        return;
    }
    *key = Trim(line.substr(0, eq));
    std::string v = Trim(line.substr(eq + 1));
    // The size test keeps a lone quote from serving as both ends of a pair. One pair is removed
    // and the inside is not trimmed again, so quotes preserve outer blanks.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    *value = v;
}

bool ReadWholeFile(const std::string& path, std::string* out, bool* tooLarge)
{
    *tooLarge = false;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    struct stat st {};
    // Opening a folder for reading can succeed on Linux, so anything but a regular file is turned
    // away here.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(f);
        return false;
    }
    if (static_cast<size_t>(st.st_size) > kMaxProfileBytes) {
        fclose(f);
        *tooLarge = true;
        return false;
    }
    out->clear();
    char buf[8192];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
        out->append(buf, n);
        // The file may grow after fstat, so the limit is also held against the bytes really read.
        if (out->size() > kMaxProfileBytes) {
            fclose(f);
            *tooLarge = true;
            return false;
        }
    }
    fclose(f);
    return true;
}

// Copies a list of names, each closed by a zero, plus a final zero, into
// out as GetPrivateProfileString does with a null section or key.
DWORD CopyNameList(const std::vector<std::string>& names, char* out, DWORD size)
{
    std::string list;
    for (const std::string& name : names) {
        list += name;
        list += '\0';
    }
    // Two closing zeros do not fit. The single byte written here relies on the caller having
    // refused size 0.
    if (size < 2) {
        out[0] = 0;
        return 0;
    }
    if (list.size() + 1 <= size) {
        memcpy(out, list.data(), list.size());
        out[list.size()] = 0;
        if (list.empty())
            return 0;
        return static_cast<DWORD>(list.size());
    }
    // Cuts the list to leave room for both closing zeros. Names "a" and "bc" make 5 bytes and need
    // size 6; with size 5, "a", a zero and "b" are copied, two zeros follow and 3 is returned.
    memcpy(out, list.data(), size - 2);
    out[size - 2] = 0;
    out[size - 1] = 0;
    return size - 2;
}

} // namespace

// ---- CPrivateProfile ---------------------------------------------------------

bool CPrivateProfile::Load(const std::string& path)
{
    // Emptied before reading, so a failed load leaves no lines of an earlier file behind.
    m_lines.clear();
    std::string bytes;
    if (!ReadWholeFile(path, &bytes, &m_tooLarge))
        return false;
    SetText(bytes);
    return true;
}

void CPrivateProfile::SetText(const std::string& bytes)
{
    m_lines.clear();
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.text = bytes.substr(pos);
            pos = bytes.size();
        } else {
            // A "\r" directly before the "\n" belongs to the line end; any other stays in the
            // text. The nl > pos test keeps an empty line from looking at the byte before it.
            // "a\r\nb" becomes "a" with end "\r\n", then "b" with an empty end.
            size_t textEnd = (nl > pos && bytes[nl - 1] == '\r') ? nl - 1 : nl;
            line.text = bytes.substr(pos, textEnd - pos);
            line.end = bytes.substr(textEnd, nl + 1 - textEnd);
            pos = nl + 1;
        }
        m_lines.push_back(std::move(line));
    }
}

std::string CPrivateProfile::GetText() const
{
    std::string out;
    for (const Line& line : m_lines) {
        out += line.text;
        out += line.end;
    }
    return out;
}

bool CPrivateProfile::Save(const std::string& path) const
{
    // The profile of a file that was too large holds no lines, so saving it would replace that
    // file with an empty one.
    if (m_tooLarge)
        return false;
    // Keeps the permissions of the file being replaced.
    return WriteFileAtomically(path, GetText());
}

// The first line that has an end decides for all lines added later, even in a file with mixed
// ends.
std::string CPrivateProfile::Eol() const
{
    for (const Line& line : m_lines) {
        if (!line.end.empty())
            return line.end;
    }
    return "\r\n";
}

// Returns the index of the section's header line, valid until lines are inserted or erased.
int CPrivateProfile::FindSection(const std::string& section) const
{
    std::string wanted = Trim(section);
    std::string name;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (ParseSectionLine(m_lines[i].text, &name) && SameName(name, wanted))
            return static_cast<int>(i);
    }
    return -1;
}

// Returns the index just past the section: that of the next header line, or the line count for the
// last section.
int CPrivateProfile::SectionEnd(int sectionLine) const
{
    std::string name;
    size_t i = static_cast<size_t>(sectionLine) + 1;
    while (i < m_lines.size() && !ParseSectionLine(m_lines[i].text, &name))
        ++i;
    return static_cast<int>(i);
}

int CPrivateProfile::FindKey(int sectionLine, const std::string& key) const
{
    std::string wanted = Trim(key);
    int end = SectionEnd(sectionLine);
    std::string name;
    std::string value;
    for (int i = sectionLine + 1; i < end; ++i) {
        if (IsCommentOrBlank(m_lines[i].text))
            continue;
        SplitKeyLine(m_lines[i].text, &name, &value);
        if (SameName(name, wanted))
            return i;
    }
    return -1;
}

// Leaves value untouched when nothing is found; ReadString and GetPrivateProfileStringA test the
// result before using it.
bool CPrivateProfile::Find(const std::string& section, const std::string& key, std::string* value) const
{
    int s = FindSection(section);
    if (s < 0)
        return false;
    int k = FindKey(s, key);
    if (k < 0)
        return false;
    std::string name;
    SplitKeyLine(m_lines[k].text, &name, value);
    return true;
}

// A section that occurs twice is listed twice, although lookups reach only the first.
std::vector<std::string> CPrivateProfile::SectionNames() const
{
    std::vector<std::string> names;
    std::string name;
    for (const Line& line : m_lines) {
        if (ParseSectionLine(line.text, &name))
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> CPrivateProfile::KeyNames(const std::string& section) const
{
    std::vector<std::string> names;
    int s = FindSection(section);
    if (s < 0)
        return names;
    int end = SectionEnd(s);
    std::string name;
    std::string value;
    for (int i = s + 1; i < end; ++i) {
        if (IsCommentOrBlank(m_lines[i].text))
            continue;
        SplitKeyLine(m_lines[i].text, &name, &value);
        names.push_back(name);
    }
    return names;
}

bool CPrivateProfile::Set(const std::string& section, const std::string& key, const std::string& value)
{
    std::string sectionName = Trim(section);
    std::string keyName = Trim(key);
    // Refuses texts that would not read back as this key: a line break would start another line,
    // "=" would end the key early, and a leading "[" or ";" would make a header or a comment. Line
    // breaks are sought in the untrimmed texts, so one at the edge of a name is refused too.
    if (sectionName.empty() || keyName.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        key.find('=') != std::string::npos || sectionName.find(']') != std::string::npos || keyName[0] == '[' ||
        keyName[0] == ';')
        return false;
    std::string eol = Eol();
    int s = FindSection(sectionName);
    if (s < 0) {
        // An unterminated last line gets its end first, or the header would be glued to it, as in
        // "a=1[New]".
        if (!m_lines.empty() && m_lines.back().end.empty())
            m_lines.back().end = eol;
        m_lines.push_back({"[" + sectionName + "]", eol});
        m_lines.push_back({keyName + "=" + value, eol});
        return true;
    }
    int k = FindKey(s, keyName);
    if (k >= 0) {
        // Keep the key's spelling as the file has it.
        std::string existing;
        std::string oldValue;
        SplitKeyLine(m_lines[k].text, &existing, &oldValue);
        // The line is rebuilt without the old blanks and quotes around the value: Port = "80" set
        // to 90 becomes Port=90. Its line end stays.
        m_lines[k].text = existing + "=" + value;
        return true;
    }
    // After the last key of the section, so trailing comments and blank
    // lines stay in front of the next section.
    int insertAt = s + 1;
    int end = SectionEnd(s);
    for (int i = s + 1; i < end; ++i) {
        // With the header at 4, a key at 5, a blank line at 6 and the next header at 7, insertAt
        // ends as 6. A section without keys gets the new one right below its header.
        if (!IsCommentOrBlank(m_lines[i].text))
            insertAt = i + 1;
    }
    // The line above may be the file's last and lack an end; it needs one now that another
    // follows.
    if (m_lines[insertAt - 1].end.empty())
        m_lines[insertAt - 1].end = eol;
    m_lines.insert(m_lines.begin() + insertAt, Line{keyName + "=" + value, eol});
    return true;
}

bool CPrivateProfile::RemoveKey(const std::string& section, const std::string& key)
{
    int s = FindSection(section);
    if (s < 0)
        return true;
    // Only the first match is erased, so a later duplicate of the key becomes the one that is
    // found. A missing key counts as success.
    int k = FindKey(s, key);
    if (k >= 0)
        m_lines.erase(m_lines.begin() + k);
    return true;
}

bool CPrivateProfile::RemoveSection(const std::string& section)
{
    int s = FindSection(section);
    if (s < 0)
        return true;
    // Comments and blank lines up to the next header go with the section.
    m_lines.erase(m_lines.begin() + s, m_lines.begin() + SectionEnd(s));
    return true;
}

// ---- Free functions -----------------------------------------------------------

int PrivateProfile::ParseProfileInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Unsigned, so that overflow wraps instead of being undefined: "4294967297" gives 1. The sign
    // is applied by subtracting from zero, also modulo 2^32.
    uint32_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
        ++i;
    }
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

std::string PrivateProfile::ReadString(const std::string& file, const std::string& section, const std::string& key,
                                       const std::string& def, bool* found)
{
    std::lock_guard<std::mutex> lock(g_profileMutex);
    CPrivateProfile profile;
    // The result is not needed: a failed load leaves an empty profile, in which Find misses and
    // def is returned.
    profile.Load(file);
    std::string value;
    bool present = profile.Find(section, key, &value);
    if (found)
        *found = present;
    return present ? value : def;
}

int PrivateProfile::ReadInt(const std::string& file, const std::string& section, const std::string& key, int def)
{
    bool found = false;
    std::string text = ReadString(file, section, key, {}, &found);
    // An empty value counts as missing, while a text without leading digits, such as "abc", is
    // parsed and gives 0.
    if (!found || text.empty())
        return def;
    return ParseProfileInt(text);
}

bool PrivateProfile::WriteString(const std::string& file, const std::string& section, const std::string& key,
                                 const std::string& value)
{
    // These pointers are never null, so this form only sets: an empty value is stored as such, and
    // an empty key is refused rather than removing the section.
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != FALSE;
}

std::vector<std::string> PrivateProfile::SectionNames(const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_profileMutex);
    CPrivateProfile profile;
    profile.Load(file);
    return profile.SectionNames();
}

std::vector<std::string> PrivateProfile::KeyNames(const std::string& file, const std::string& section)
{
    std::lock_guard<std::mutex> lock(g_profileMutex);
    CPrivateProfile profile;
    profile.Load(file);
    return profile.KeyNames(section);
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* out, DWORD size,
                               const char* file)
{
    if (!out || size == 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_profileMutex);
    CPrivateProfile profile;
    if (file)
        profile.Load(file);
    // Tested before the key, so a null section lists the sections whatever key says.
    if (!section)
        return CopyNameList(profile.SectionNames(), out, size);
    if (!key)
        return CopyNameList(profile.KeyNames(section), out, size);
    std::string value;
    if (!profile.Find(section, key, &value) && def) {
        value = def;
        while (!value.empty() && IsBlank(value.back()))
            value.pop_back();
    }
    // One byte is kept for the terminator: "hello" with size 4 copies "hel" and returns 3.
    size_t n = std::min<size_t>(value.size(), size - 1);
    memcpy(out, value.data(), n);
    out[n] = 0;
    return static_cast<DWORD>(n);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int def, const char* file)
{
    // A std::string cannot be built from a null pointer, so these cases end before ReadInt is
    // called.
    if (!section || !key || !file)
        return static_cast<UINT>(def);
    return static_cast<UINT>(PrivateProfile::ReadInt(file, section, key, def));
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file)
{
    if (!section || !file || !*file)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_profileMutex);
    CPrivateProfile profile;
    bool existed = profile.Load(file);
    if (!existed && profile.IsTooLarge())
        return FALSE;
    if (!existed && (!key || !value))
        return TRUE; // nothing to remove
    std::string before = existed ? profile.GetText() : std::string();
    // A null key decides first, so value is then ignored.
    bool ok = !key     ? profile.RemoveSection(section)
              : !value ? profile.RemoveKey(section, key)
                       : profile.Set(section, key, value);
    if (!ok)
        return FALSE;
    // Setting what the file already says skips the rewrite. The comparison is of the whole text,
    // so a change of blanks around "=" still counts.
    if (existed && profile.GetText() == before)
        return TRUE;
    return profile.Save(file) ? TRUE : FALSE;
}
