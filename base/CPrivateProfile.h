// Private-profile (ini) files, read and written as the Windows functions
// GetPrivateProfileString, GetPrivateProfileInt and WritePrivateProfileString
// do it.
//
// File format: "[section]" lines open a section; "key=value" lines inside it
// hold values; lines whose first non-blank character is ";" are comments.
// Lines before the first section are kept but never read.
//
// Names and values are raw bytes in the legacy code page (CodePage.h): this
// layer never converts or re-encodes them, so every byte of a file that it
// does not change stays as it was. Section and key names match ignoring
// ASCII letter case and the blanks around them; the first match counts.
// A value read has the blanks around it removed and, when it is wrapped in a
// pair of matching quotes (' or "), the quotes too.
//
// A write keeps comments, blank lines, the order of every line and every
// key it does not touch, and the file's line ends (CRLF for a new file). It
// writes a temporary file beside the old one and renames it over it, so a
// crash leaves either the old or the new file. The folder must exist.
// A file larger than kMaxProfileBytes is not read and never rewritten.
//
// Thread-safe: one process-wide lock serialises every read and write.
#pragma once

#include "base/WinTypes.h"

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t kMaxProfileBytes = 4 * 1024 * 1024;

// Copies the value of section/key into out (size bytes, terminator
// included) and returns the bytes copied without the terminator. A missing
// file, section or key copies def (null: the empty text) with its trailing
// blanks removed. A value longer than size - 1 bytes is cut to size - 1
// bytes, as Windows does (callers that must not split a double-byte
// character read through the C++ forms below), and that count is returned.
// Null key: out receives the section's key names, each closed by a zero,
// and one more zero at the end; null section: the section names likewise.
// Returns 0, writing nothing, for a null out or size 0.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* out, DWORD size,
                               const char* file);

// The value of section/key read as a signed decimal integer: blanks skipped,
// an optional sign, digits up to the first other character, wrapping modulo
// 2^32 on overflow; 0 when no digit follows. def when the key is missing or
// its value is empty. The result is the 32-bit pattern (cast to int for a
// signed value).
UINT GetPrivateProfileIntA(const char* section, const char* key, int def, const char* file);

// Sets section/key to value, creating the file, the section or the key as
// needed (a new key goes after the last key of its section, a new section at
// the end of the file). Null value: removes the key. Null key: removes the
// whole section. FALSE, leaving the file untouched, when section or file is
// null, a name or value holds a line break, a key holds "=", the folder
// cannot be written or the file is too large.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file);

// One ini file held in memory: the parser and editor behind the functions
// above, for callers that read many keys of one file at once. Not
// thread-safe by itself; the functions above lock around it.
class CPrivateProfile {
public:
    // Reads the file; false (and an empty profile) when it is missing,
    // unreadable or too large. tooLarge tells the last case apart.
    bool Load(const std::string& path);
    // Writes the profile to path through WriteFileAtomically (the mode of
    // the replaced file kept); false, with the file as it was, on failure.
    bool Save(const std::string& path) const;
    void SetText(const std::string& bytes);
    std::string GetText() const;
    bool IsTooLarge() const { return m_tooLarge; }

    // The value as read (blanks and quotes removed); false when missing.
    bool Find(const std::string& section, const std::string& key, std::string* value) const;
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(const std::string& section) const;
    // Edits in memory; false for names or values that cannot be stored.
    bool Set(const std::string& section, const std::string& key, const std::string& value);
    bool RemoveKey(const std::string& section, const std::string& key);
    bool RemoveSection(const std::string& section);

private:
    struct Line {
        std::string text; // the line without its end
        std::string end;  // "\r\n", "\n" or empty for a last line without one
    };
    int FindSection(const std::string& section) const;
    // Index of the key's line within [first, last) of a section, or -1.
    int FindKey(int sectionLine, const std::string& key) const;
    int SectionEnd(int sectionLine) const;
    std::string Eol() const;

    std::vector<Line> m_lines;
    bool m_tooLarge = false;
};

// C++ forms of the functions, for callers that hold std::string texts.
namespace PrivateProfile {
// The value, or def when the key is missing; found (optional) tells which.
std::string ReadString(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& def = {}, bool* found = nullptr);
int ReadInt(const std::string& file, const std::string& section, const std::string& key, int def);
bool WriteString(const std::string& file, const std::string& section, const std::string& key, const std::string& value);
std::vector<std::string> SectionNames(const std::string& file);
std::vector<std::string> KeyNames(const std::string& file, const std::string& section);
// Reads an integer text as GetPrivateProfileIntA does (exposed for tests).
int ParseProfileInt(const std::string& text);
} // namespace PrivateProfile
