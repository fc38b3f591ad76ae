// Stordel, the recording disk manager: chooses the recording root a new
// record file goes to, and tells when a root is full or gone.
//
// Recording roots stand in for drive letters: a list of base folders, the
// user's home by default. A root is named by its index in the list; -1
// names none. The roots and the reserve live in "Stordel.ini" of the
// settings folder given to STO_Initialize:
//   [DISKCONFIG] ROOTS=<folder>|<folder>|...   RESERVEMB=<MiB>
// A root is full when fewer than RESERVEMB mebibytes (default 512) are
// free on its file system, and gone when it is not a folder that statvfs
// can answer for.
//
// Threads: every call may come from any thread (one lock inside). Texts
// are UTF-8. Results: 0 success, 1 failure unless said otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int STO_DEFAULT_RESERVE_MB = 512;

// Free bytes of a folder's file system: 0 with *freeBytes, -1 when the
// folder is gone. Tests install their own; null restores statvfs.
typedef int (*STO_SpaceProbe)(const char* folder, uint64_t* freeBytes);

// The record folder below each root ("/ZUQ_MEDIA/RECORD/"), kept for the
// disk view.
int STO_SetRootPath(const char* recordRoot);
// Reads Stordel.ini of the settings folder (ending in "/"); without roots
// there the user's home is the one root.
int STO_Initialize(const char* settingsFolder);
// Without a settings file: a = the reserve in MiB (<= 0: the default), the
// root folder the one root (null or empty: the user's home); b..e unused.
int STO_InitializeEx(int a, int b, int c, int d, int e, const char* rootFolder);
int STO_UnInitialize();
// The language of the disk view's texts: "chinese" (a name beginning so)
// gives Chinese texts, any other name English ones.
int STO_SetLanguage(const char* languageName);
// Whether the texts are Chinese.
bool STO_IsChinese();

// Chooses the root for a new file (mode 1: keep the current root while it
// is present and not full, else the present root with the most free
// space). 0 with *chosen set; 1 with *chosen = -1 when no root can take a
// recording.
int STO_ChooseDisk(int mode, int current, int* chosen);
// 1 when the root must change (full, gone or unknown); else 0.
int STO_IsDiskFull(int root);
// 0 when the root is gone or unknown; else 1.
int STO_IsDiskPresent(int root);
// Counts the files open on a root (inUse 1 opens, 0 closes).
int STO_SetDiskInUse(int root, int inUse);
int STO_GetDiskInUse(int root);
// The root's folder, ending in "/"; empty for an unknown root.
std::string STO_GetRootFolder(int root);

// The longest root the disk view takes (its folder with the closing "/",
// UTF-8 bytes), so that every file below it keeps a path its user can
// carry; 0 (the default) leaves only the file system's own limits.
void STO_SetMaxRootBytes(size_t bytes);
size_t STO_GetMaxRootBytes();

// ---- Settings (the disk view and tests) -------------------------------------
std::vector<std::string> STO_GetRoots();
int STO_GetReserveMb();
// Replaces the roots and the reserve, and writes them to Stordel.ini when
// STO_Initialize gave a settings folder. 1 when the file cannot be
// written (the running values are set anyway).
int STO_SetRoots(const std::vector<std::string>& roots, int reserveMb);
void STO_SetSpaceProbe(STO_SpaceProbe probe);
