// The data server's send connections: uploads (an upgrade image or a
// parameter file, in Data frames from the resume offset it announces; a
// broken upload is kept for a resume, a whole one under a destination of
// its own, "/upload/NAME", "-N" added when taken), and the orders that
// name an upload (an upgrade order, a configuration set), which
// CSimDataFiles applies to the device, with progress and a result frame.
//
// An order for an offline device is refused (CSimDevices::kOfflineResult)
// and reaches no device; a device's steering (CSimDevices) sets its result
// or keeps it silent. Faults it takes (CSimDataFaults): the result, the
// resume offset announced, a frame as long as a frame can be before the
// result.
//
// Threads: each connection on its own thread; every member may be called
// from any thread.
#pragma once

#include "net/NetSocket.h"
#include "protocol/DataServerPackets.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CSimDataFaults;
class CSimDataFiles;
class CSimDevices;
class CSimVehicles;

class CSimDataUploads {
public:
    CSimDataUploads(CSimDataFiles& files, CSimDataFaults& faults) : m_files(files), m_faults(faults) {}

    // Serves one send connection from its open reply on, until the client
    // closes it or the service stops.
    void Serve(SOCKET client, int wakeFd, const UploadBlock& block);

    // Completed uploads by destination name.
    std::map<std::string, std::vector<uint8_t>> Uploads() const;
    // The devices' steering of configuration sets and upgrade orders.
    void SetDevices(CSimDevices* devices) { m_devices = devices; }
    // The online states (null: every device takes an order).
    void SetVehicles(const CSimVehicles* vehicles) { m_vehicles = vehicles; }

private:
    // The bytes of the completed upload of that destination; false when
    // there is none.
    bool FindUpload(const std::string& destination, std::vector<uint8_t>* bytes) const;

    CSimDataFiles& m_files;
    CSimDataFaults& m_faults;
    mutable std::mutex m_mutex;                            // guards the members below
    std::map<std::string, std::vector<uint8_t>> m_partial; // uploads under way
    std::map<std::string, std::vector<uint8_t>> m_uploads;
    uint32_t m_uploadCount = 0;
    std::atomic<CSimDevices*> m_devices{nullptr};
    std::atomic<const CSimVehicles*> m_vehicles{nullptr};
};
