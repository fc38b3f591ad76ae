/*
 * Reads and writes one settings file through the private-profile layer, converting text between
 * the file's code page and UTF-8. ReadText builds on ReadString and WriteInt on WriteString, so
 * they share the same checks and conversion.
 */
#include "client/core/CINIFile.h"

#include "base/CPrivateProfile.h"
#include "base/CodePage.h"
#include "client/core/ClientHelpers.h"

int CINIFile::ReadString(const char* section, const char* key, std::string* out, int size, const char* def) const
{
    if (m_path.empty() || !out || !section || !key || size < 1)
        return 0;
    out->clear();
    std::string value = AnsiToUtf8(PrivateProfile::ReadString(m_path, section, key));
    int chars = 0;
    // The limit counts characters, not bytes, so the cut follows the conversion; size 260 leaves
    // at most 259.
    value.resize(WideCharPrefixBytes(value, size - 1, &chars));
    if (chars == 0 && def) {
        *out = CutToWideChars(def, size - 1);
        return 0;
    }
    *out = value;
    return chars;
}

std::string CINIFile::ReadText(const char* section, const char* key, const char* def, int size) const
{
    // Preset because ReadString returns early without touching out when there is no path or key.
    std::string out = def ? def : "";
    ReadString(section, key, &out, size, def);
    return out;
}

int CINIFile::ReadInt(const char* section, const char* key, int def) const
{
    if (m_path.empty() || !section || !key)
        return def;
    return PrivateProfile::ReadInt(m_path, section, key, def);
}

bool CINIFile::WriteString(const char* section, const char* key, const std::string& text) const
{
    if (m_path.empty() || !section || !key)
        return false;
    return PrivateProfile::WriteString(m_path, section, key, Utf8ToAnsi(text));
}

bool CINIFile::WriteInt(const char* section, const char* key, int value) const
{
    return WriteString(section, key, std::to_string(value));
}
