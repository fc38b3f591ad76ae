// What the event pane's source files share: the text conversions. Private
// to the pane.
#pragma once

#include "client/core/LangTexts.h"

#include <QString>

#include <string>

namespace eventpane {

inline QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

inline QString L(int id)
{
    return Q(GetLangText(id));
}

} // namespace eventpane
