// Clipboard formats of drag and drop: a name registered once gets a number
// from 0xC000 up, as the platform's registered formats do; the data travels
// in QMimeData under the name itself.
//
// Any thread (under one lock).
#pragma once

#include <QString>

#include <cstdint>

uint32_t RegisterClipboardFormat(const char* name);
// The name of a registered format; empty for an unknown number.
QString GetClipboardFormatName(uint32_t format);
