// COLORREF (0x00BBGGRR) values at the controls' interfaces, as Qt colours.
#pragma once

#include "base/WinTypes.h"

#include <QColor>

inline QColor ColorFromRef(COLORREF ref)
{
    return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                  static_cast<int>((ref >> 16) & 0xFF));
}

inline COLORREF RefFromColor(const QColor& color)
{
    return static_cast<COLORREF>(color.red()) | static_cast<COLORREF>(color.green()) << 8 |
           static_cast<COLORREF>(color.blue()) << 16;
}
