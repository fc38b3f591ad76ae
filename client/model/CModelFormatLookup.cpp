#include "client/model/CModelFormatLookup.h"

#include "client/model/CMgrStudentInfo.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "common/CommonHelpers.h"

namespace {

bool Copy(const CVDvsDevice* found, FormatDevice* device)
{
    if (!found)
        return false;
    *device = MakeFormatDevice(*found);
    return true;
}

} // namespace

FormatDevice MakeFormatDevice(const CVDvsDevice& device)
{
    FormatDevice fields;
    fields.id = device.GetId();
    fields.idno = device.GetIdno();
    fields.name = device.GetName();
    fields.driver = device.GetDriver();
    fields.phone = device.GetPhone();
    for (int i = 0; i < FormatDevice::kChannels; ++i)
        fields.channelNames[i] = device.GetChannelName(i);
    for (int i = 0; i < FormatDevice::kInputs; ++i)
        fields.inputNames[i] = device.GetInputName(i);
    return fields;
}

bool CModelFormatLookup::FindDevice(int deviceId, FormatDevice* device) const
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    return Copy(model ? model->FindDevice(deviceId) : nullptr, device);
}

bool CModelFormatLookup::FindDeviceByIdno(const std::string& idno, FormatDevice* device) const
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    return Copy(model ? model->FindDeviceByIdno(idno) : nullptr, device);
}

bool CModelFormatLookup::FindStudent(int number, FormatStudent* student) const
{
    CMgrStudentInfo* students = CMgrStudentInfo::GetInstance();
    _tagStudentInfo record{};
    if (!students || !students->FindStudent(number, &record))
        return false;
    for (int i = 0; i < 4; ++i)
        student->texts[i] = rec::Text(&record, 32 * static_cast<size_t>(i));
    return true;
}

std::string CModelFormatLookup::GetMarkText(int markId) const
{
    CVMgrMyMapInfomation* marks = CVMgrMyMapInfomation::GetInstance();
    return marks ? marks->GetMarkText(markId) : FormatText("(ID:%d)", markId);
}

const IFormatLookup& ModelFormatLookup()
{
    static const CModelFormatLookup lookup;
    return lookup;
}
