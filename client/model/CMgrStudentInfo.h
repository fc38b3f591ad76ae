// The driving-school student records, downloaded once per login and looked
// up by student number.
//
// Threads: records are inserted on the server client library's download
// thread while the busy count is 1; readers refuse while it is not 0, so
// the map is read only after the download ended (the busy count's release
// store publishes the inserts to the readers' acquire load).
#pragma once

#include "client/core/records/DeviceRecords.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <atomic>
#include <map>

#pragma pack(push, 1)
// A driving-school student record exactly as the server sends it: four
// 32-byte legacy texts, the first the student number in decimal digits.
struct _tagStudentInfo {
    char texts[4][32];
};
#pragma pack(pop)
static_assert(sizeof(_tagStudentInfo) == 128);

class CMgrStudentInfo {
public:
    using StudentMap = std::map<int, _tagStudentInfo>;

    CMgrStudentInfo() = default;
    // Stops the download as StopDownload does.
    virtual ~CMgrStudentInfo();
    CMgrStudentInfo(const CMgrStudentInfo&) = delete;
    CMgrStudentInfo& operator=(const CMgrStudentInfo&) = delete;

    static CMgrStudentInfo* GetInstance();
    static void ReleaseInstance();

    // 1 when a download handle exists already; 0 when started; else the
    // start's error with the handle closed again.
    int StartDownload();
    // 1 without a handle; else stops, closes, empties the map; 0.
    int StopDownload();
    // 0 while the download runs or when the number is unknown; else 1 with
    // the record copied.
    int FindStudent(int number, _tagStudentInfo* out) const;
    // Nothing while the download runs; else out becomes a copy.
    void CopyTo(StudentMap* out) const;
    bool IsBusy() const { return m_busy.load(std::memory_order_acquire) != 0; }

    static void OnStudentInfoCB(int kind, const void* record, void* user);
    void OnStudentRecord(int kind, const void* record);

private:
    void DecrementBusy();

    std::atomic<int> m_busy{0};
    CStudentInfoDownHandle m_handle;
    StudentMap m_students;
};
