// The program folder and the user's data folders.
//
// Program folder: the folder of the running executable; templates and
// read-only defaults lie beside it. Application-data folder: the XDG data
// home ($XDG_DATA_HOME, else ~/.local/share), so tests move it by setting
// XDG_DATA_HOME. The client's data folder is that plus "ZUQClient/".
// Folder texts end in "/".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The environment variable that, set to an absolute folder, stands in for
// the program folder of the executable and of every module beside it: the
// tests give each run a program folder of its own, so nothing they write
// lands beside the build's programs.
constexpr const char* kProgramFolderVariable = "ZUQ_PROGRAM_FOLDER";

// Folder of the running executable (or ZUQ_PROGRAM_FOLDER), ending in "/".
std::string GetProgramFolder();
// Folder of the module that holds `address` (a function or object of a
// shared library); the program folder for null and for a module that lies
// in the executable's folder. Empty when unknown.
std::string GetModuleFolderOf(const void* address);
// The user's application-data folder, ending in "/".
std::string GetAppDataFolder();
// The client's data folder: GetAppDataFolder() + "ZUQClient/".
std::string GetDataFolder();

// The longest name CleanPathComponent returns, in bytes: a caller may add
// a stamp, a counter and an extension of up to 55 bytes and stay within the
// file systems' 255-byte names.
constexpr size_t kMaxPathComponentBytes = 200;
// The shortest bound a caller may ask of CleanPathComponent: a character
// and the tag always fit.
constexpr size_t kMinPathComponentBytes = 16;
// The tag a cleaned name ends in: "~" and 8 hexadecimal digits.
constexpr size_t kPathComponentTagBytes = 9;

// The one road from a text of outside (a server, a device, a file or the
// operator: device, vehicle and channel names, plates, the server's file
// names) to a folder or file name: the result is always exactly one path
// component of at most maxBytes bytes (kept between kMinPathComponentBytes
// and kMaxPathComponentBytes).
//
// A text that is already a name comes back unchanged, so the folders and
// files named so far are found again: not empty, at most maxBytes, no
// leading dot, no separator ("/" and "\"), control character (C0, DEL
// and, in UTF-8, C1) nor reserved character (:*?"<>|). Chinese and spaces
// are kept.
//
// Any other text is cleaned: those characters become "_", a leading dot
// becomes "_" (no hidden name, no "." or ".."), an empty text becomes "_",
// the text is cut between characters (a byte that starts no UTF-8
// character counts as one) and the cleaned name ends in a tag of the
// original bytes, "~" and the 8 hexadecimal digits of their 32-bit FNV-1a
// hash: two texts that clean alike ("12/3" and "12_3", "12:3", two long
// texts cut at one length) keep apart. The result is valid UTF-8 when the
// text was, and a cleaned name cleaned again stays as it is.
std::string CleanPathComponent(std::string_view name, size_t maxBytes = kMaxPathComponentBytes);

// Creates every missing folder of the path up to its last separator (a "\"
// is read as "/"); the text after it is a file name and is not created. 0
// for a null path, a path without a separator, or a folder that cannot be
// created.
int CreatePathFolders(const char* path);
