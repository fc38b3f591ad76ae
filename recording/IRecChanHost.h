// What a recording channel (CRecChan) asks of the record manager that runs
// it, so that the channel does not depend on the manager class. CRecMgr
// implements it; the threads of each call are those CRecMgr.h names.
#pragma once

#include "base/WinTypes.h"
#include "recording/ClosedRecFile.h"

#include <string>

class IRecChanHost {
public:
    // The process's record manager, made on first use (CRecMgr::GetInstance).
    static IRecChanHost* Instance();

    // Minutes after which a file is split.
    virtual int GetSplitTime() const = 0;
    // The live-video library's media context the record files are made in.
    virtual void* GetMediaContext() const = 0;
    // The recording root for a new file (mode 1), from the current one. 1
    // with *chosen; 0 when no root can take a file.
    virtual int ChooseDisk(int mode, int current, int* chosen) = 0;
    // "<root><record root>YYYY-MM-DD/<device>/"; empty for an unknown root.
    virtual std::string MakeDayFolder(int root, const SYSTEMTIME& date, const char* deviceName) const = 0;
    // Tells the host's file-information callback about a record file.
    virtual void ReportFileInfo(const char* deviceName, const char* path, int channel, int recordType,
                                const SYSTEMTIME& start, const SYSTEMTIME& end, int fileSize) = 0;
    // Takes over a record file the channel closed: it is put on the disk,
    // renamed with its end time, its root freed and the file reported, off
    // the caller's thread while the host runs (CRecFileCloser).
    virtual void FinishClosedFile(ClosedRecFile closed) = 0;

protected:
    ~IRecChanHost() = default;
};
