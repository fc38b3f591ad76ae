// Language texts by numeric id (ids 10000 ... 99999 in the client), read
// from a language folder: the stand-in for the maker's language library.
//
// A language folder holds text files "*.txt" in UTF-8, read in name order,
// so every part of the program can ship a file of its own. Each line is
//     <id>=<text>
// where the text runs to the end of the line and may hold the escapes
// "\n" (line break), "\t" (tab) and "\\" (backslash). Blank lines and lines
// starting with "#" are skipped; a line that is not of that form is skipped
// too. An id given twice keeps its first text. Files above kMaxLanguageFileBytes
// and texts above kMaxLanguageTextBytes are cut, so no file can exhaust
// memory.
//
// Texts are UTF-8 in and out. One interface is used from one thread at a
// time (the client's user-interface thread); separate interfaces are
// independent.
#pragma once

#include <cstddef>

constexpr size_t kMaxLanguageFileBytes = 1024 * 1024;
constexpr size_t kMaxLanguageTextBytes = 1024;

class ILanguage {
public:
    // Destroys the interface.
    virtual void Release() = 0;
    // Replaces the texts with those of the folder. 0 when at least one text
    // file was read, 1 when the folder holds none (the interface is then
    // empty and every id gives the empty text).
    virtual int LoadLanguage(const char* folder) = 0;
    // Copies the text of id into out: at most *size - 1 bytes, never a split
    // character, always terminated; *size receives the bytes written.
    // 0 when the id has a text; 1 when it has none (out then holds the empty
    // text); 2 for a null out or size, or a size below 1.
    virtual int GetText(int id, char* out, int* size) = 0;

protected:
    virtual ~ILanguage() = default;
};

// Library set-up and tear-down; the argument is reserved (0). 0 on success.
int Language_API_Initialize(int reserved);
void Language_API_Uninitialize();
// Creates an interface into *out (kind is reserved, 1). 0 on success, 1 for
// a null out.
int Language_API_CreateInterface(ILanguage** out, int kind);
