// The library's own texts and settings writes, for its dialogs.
#pragma once

#include <string>

// The language text of id (empty when none is loaded).
std::string IRecGetText(int id);
// Writes SPLITTIME and sets the running split minutes.
void IRecWriteSplitTime(int minutes);
