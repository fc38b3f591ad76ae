// Sollenta, the terminal parameter pages: its flat C interface.
//
// The library shows a JT/T 808 terminal parameter block (one count byte,
// then items of a big-endian 32-bit id, a length byte and the value; the
// body of message 0x8103, and of the 0x8104 reply after its serial number)
// as eleven pages inside a host widget, and gives the edited block back.
// "*.808" files hold exactly one block.
//
// Threads: the host's user-interface thread only (a QApplication must
// exist); the library keeps no thread and no lock. Texts passed in are in
// the legacy code page (the host's "ANSI" text). Window handles are opaque
// pointers naming QWidgets. The library copies the block it is shown into a
// store of its own and writes the edited block into the caller's buffer;
// no memory changes owner.
#pragma once

#include "base/WinMsg.h"
#include "base/WinTypes.h"

#if defined(ZUQ_SOLLENTA_BUILD)
#define JT808CFG_API __attribute__((visibility("default")))
#else
#define JT808CFG_API
#endif

extern "C" {

// Shows a parameter block. host is the QWidget (a group box) the pages
// fill; the page container is created as its child on the first call and
// returned. A later call decodes the block into a fresh store and refreshes
// the pages, returning the same container. Null for a null host, one that
// is not a live widget of this process (destroyed, foreign) or a null block, a
// length of 0 or less, or a block that does not decode: the first call then
// creates nothing, a later one changes nothing (store and pages stay).
JT808CFG_API void* JT808CFG_DisplayConfig(void* host, const BYTE* block, int blockLength);
// Destroys the container, its pages and its store. Nothing happens while
// none exists (also after the host destroyed it).
JT808CFG_API void JT808CFG_ReleaseConfig();
// Non-zero when the library took the message and the host must not
// dispatch it. Key messages (0x100 to 0x109) other than Tab are never
// taken; Qt moves Tab through the pages itself, so the result is always 0.
JT808CFG_API int JT808CFG_DllPreTranslateMessage(const MSG* message);
// Stores the pages into the store: checked pages write their group,
// unchecked pages remove it, groups without a page stay. 1 on success; 0
// when no container exists, or when a page refuses a value (out of its
// parameter's range, or a text over 254 legacy bytes or with characters the
// code page lacks): that page is shown with the control focused and its
// allowed range as tool tip, and the store is unchanged.
JT808CFG_API int JT808CFG_ActivePage();
// Encodes the store into buffer (bufferSize bytes) and the block's length
// into *written (may be null). 1 on success; 0 when no container exists,
// buffer is null, or the block does not fit (buffer content undefined).
JT808CFG_API int JT808CFG_SaveConfig(char* buffer, int bufferSize, int* written);
// Loads the pages' texts of the language: the library folder's
// "808Config/Language/<name>/" (at most 259 characters of name). 1 when
// texts were loaded; 0 for a null name, a path of more than 260 bytes or a
// language without texts (the pages' texts are then empty). Texts already
// shown are not refreshed.
JT808CFG_API int JT808CFG_SetLanguage(const char* languageName);
}

// The exports' ordinals (the host binds them by ordinal on Windows; ELF
// has none, so the table is kept as data here).
struct SollentaOrdinal {
    int ordinal;
    const char* name;
};
inline constexpr SollentaOrdinal kSollentaOrdinals[6] = {
    {1, "JT808CFG_DisplayConfig"}, {2, "JT808CFG_ReleaseConfig"}, {3, "JT808CFG_DllPreTranslateMessage"},
    {4, "JT808CFG_ActivePage"},    {5, "JT808CFG_SaveConfig"},    {6, "JT808CFG_SetLanguage"},
};
