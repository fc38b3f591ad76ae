// What a recording channel hands over when it closes a record file, for
// its host to finish (CRecFileCloser): the channel keeps nothing of it.
#pragma once

#include "base/WinTypes.h"
#include "platform/dexalon/DexalonRecFile.h"

#include <string>

// A record file closed for writing, with what its finish needs.
struct ClosedRecFile {
    DXL_RECFILE file = nullptr; // closed (and freed) by the finish
    std::string path;           // the name it was written under
    std::string finalPath;      // the name with its end time; empty keeps the name
    std::string deviceName;
    int channel = 0;
    int recordType = 0;
    int root = -1; // the recording root it counts as in use on
    SYSTEMTIME start{};
    SYSTEMTIME end{};
};
