// The device model's answers to the texts' look-ups: devices from the
// device model, students from the student manager, marks from the map-mark
// manager, of the model it is handed (which outlives it). Whoever shows
// texts is handed the look-up or the model by its creator. User-interface
// thread.
#pragma once

#include "client/core/format/FormatLookup.h"

class CVDvsDevice;
class CVMgrDevice;
class CMgrStudentInfo;
class CVMgrMyMapInfomation;
struct CClientModel;

class CModelFormatLookup : public IFormatLookup {
public:
    explicit CModelFormatLookup(const CClientModel& model);
    CModelFormatLookup(CVMgrDevice& devices, CMgrStudentInfo& students, CVMgrMyMapInfomation& marks);

    bool FindDevice(int deviceId, FormatDevice* device) const override;
    bool FindDeviceByIdno(const std::string& idno, FormatDevice* device) const override;
    bool FindStudent(int number, FormatStudent* student) const override;
    std::string GetMarkText(int markId) const override;

private:
    CVMgrDevice& m_devices;
    CMgrStudentInfo& m_students;
    CVMgrMyMapInfomation& m_marks;
};

// The fields of the device the texts show.
FormatDevice MakeFormatDevice(const CVDvsDevice& device);
