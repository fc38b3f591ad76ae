// Access to one private-profile (ini) settings file by its full path.
//
// Texts are UTF-8 in memory and stored in the legacy code page in the file
// (CodePage.h); the file's other bytes are never touched (CPrivateProfile.h
// says how files are read and written). Without a path every read gives its
// default and every write does nothing. Cheap to copy; not locked itself
// (the private-profile layer serialises file access).
#pragma once

#include "base/WinTypes.h"

#include <string>

class CINIFile {
public:
    CINIFile() = default;
    explicit CINIFile(std::string path) : m_path(std::move(path)) {}
    virtual ~CINIFile() = default;

    void SetFile(const std::string& path) { m_path = path; }
    const std::string& GetFile() const { return m_path; }
    bool HasFile() const { return !m_path.empty(); }

    // Reads section/key into out, at most size - 1 characters. Returns the
    // number of characters read from the file (0 for a missing or empty
    // value); when that is 0 and def is given, out receives def. Returns 0,
    // leaving out untouched, when no path is set or out is null.
    int ReadString(const char* section, const char* key, std::string* out, int size = MAX_PATH,
                   const char* def = nullptr) const;
    // The same as a value: def when missing or empty.
    std::string ReadText(const char* section, const char* key, const char* def = "", int size = MAX_PATH) const;
    // The value read as the Windows integer reading does (signed decimal);
    // def when missing or empty, or when no path is set.
    int ReadInt(const char* section, const char* key, int def) const;
    // False when no path is set or the write failed (the file is then as
    // it was).
    bool WriteString(const char* section, const char* key, const std::string& text) const;
    // Writes the value as "%d".
    bool WriteInt(const char* section, const char* key, int value) const;

private:
    std::string m_path;
};
