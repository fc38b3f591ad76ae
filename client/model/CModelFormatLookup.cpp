/*
 * Answers the look-ups of IFormatLookup by asking the device, student and mark managers and
 * copying what they find into plain format structs. The caller gets copies, so the result does not
 * depend on the device object afterwards. The managers are held by reference and must outlive this
 * object.
 */
#include "client/model/CModelFormatLookup.h"

#include "client/model/CClientModel.h"
#include "client/model/CMgrStudentInfo.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "common/CommonHelpers.h"

namespace {

// Leaves the target untouched when nothing was found, so a caller must test the result before
// reading it.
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

CModelFormatLookup::CModelFormatLookup(const CClientModel& model)
    : CModelFormatLookup(model.devices, model.students, model.mapMarks)
{
}

CModelFormatLookup::CModelFormatLookup(CVMgrDevice& devices, CMgrStudentInfo& students, CVMgrMyMapInfomation& marks)
    : m_devices(devices), m_students(students), m_marks(marks)
{
}

bool CModelFormatLookup::FindDevice(int deviceId, FormatDevice* device) const
{
    return Copy(m_devices.FindDevice(deviceId), device);
}

bool CModelFormatLookup::FindDeviceByIdno(const std::string& idno, FormatDevice* device) const
{
    return Copy(m_devices.FindDeviceByIdno(idno), device);
}

bool CModelFormatLookup::FindStudent(int number, FormatStudent* student) const
{
    _tagStudentInfo record{};
    // Also fails while the student download is running, not only for an unknown number.
    if (!m_students.FindStudent(number, &record))
        return false;
    // The texts lie 32 bytes apart: i = 3 reads from byte 96 of the 128-byte record.
    for (int i = 0; i < 4; ++i)
        student->texts[i] = rec::Text(&record, 32 * static_cast<size_t>(i));
    return true;
}

std::string CModelFormatLookup::GetMarkText(int markId) const
{
    return m_marks.GetMarkText(markId);
}
