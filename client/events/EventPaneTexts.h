// Texts the event pane's lists show: UTF-8 texts and language texts as Qt
// strings, and the title of a speed column in the settings' unit.
// User-interface thread only.
#pragma once

#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"

#include <QString>

#include <cstdio>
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

inline QString SpeedTitle()
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s(%s)", GetLangText(20007).c_str(), theApp.GetSpeedUnitText().c_str());
    return Q(buffer);
}

} // namespace eventpane
