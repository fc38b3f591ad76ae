// What the event pane's source files share: the text conversions and the
// device look-ups by id and by identity number. Private to the pane.
#pragma once

#include "CVMgrDevice.h"
#include "LangTexts.h"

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

// Null for id 0 or a device the model does not know.
inline CVDvsDevice* FindById(int id)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    return model && id > 0 ? model->FindDevice(id) : nullptr;
}

// field: a record's 32-byte identity number.
inline CVDvsDevice* FindByIdnoField(const char* field)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    return model ? model->FindDeviceByIdnoField(field, 32) : nullptr;
}

} // namespace eventpane
