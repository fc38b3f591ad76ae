// The data server's downloads on a receive connection: the vehicle file
// search (an entry frame per file found, then End), a file sent in Data
// frames from the offset asked for (resume) until End or the client's
// Stop, and a recorder's configuration file.
//
// Faults it takes (CSimDataFaults): entries reported twice, a connection
// cut after some bytes.
//
// Threads: each connection on its own thread; every member may be called
// from any thread.
#pragma once

#include "net/NetSocket.h"
#include "protocol/DataServerPackets.h"

#include <cstddef>

class CSimDataFiles;
class CSimDataFaults;

class CSimDataDownloads {
public:
    CSimDataDownloads(const CSimDataFiles& files, CSimDataFaults& faults) : m_files(files), m_faults(faults) {}

    // Each serves one connection whose open was answered, until the client
    // closes it or the service stops.
    void ServeSearch(SOCKET client, int wakeFd, const DownloadBlock& block);
    void ServeFile(SOCKET client, int wakeFd, const DownloadBlock& block);
    void ServeConfig(SOCKET client, int wakeFd, const DownloadBlock& block);

    static constexpr size_t kPieceBytes = 60000;

private:
    const CSimDataFiles& m_files;
    CSimDataFaults& m_faults;
};
