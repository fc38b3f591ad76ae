// Readable failure messages for Qt's string types: Google Test prints a
// QString as its text instead of a row of 2-byte objects, and a
// QStringList as a list of texts.
#pragma once

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
