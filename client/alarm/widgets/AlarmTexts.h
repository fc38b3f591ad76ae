// Language texts for the alarm windows, as QString.
#pragma once

#include "client/core/LangTexts.h"

#include <QString>

inline QString LangQ(int id)
{
    return QString::fromStdString(GetLangText(id));
}
