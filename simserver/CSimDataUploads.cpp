/*
 * Serves one upload connection from its already read opening block to the final result. The client
 * is told a resume offset, its frames are read up to the end frame, and the result goes back.
 * Image and parameter file bytes gather in m_partial and move to m_uploads under a path of their
 * own; the other kinds are orders, and a configuration set or upgrade order is applied through
 * m_files, which can look up such a path with FindUpload. Both tables are used only under m_mutex,
 * which is never held across a send.
 */
#include "simserver/CSimDataUploads.h"

#include "protocol/WireBytes.h"
#include "simserver/CSimDataFaults.h"
#include "simserver/CSimDataFiles.h"
#include "simserver/CSimDevices.h"
#include "simserver/CSimTcpListener.h"
#include "simserver/CSimVehicles.h"
#include "simserver/SimDataConnection.h"

std::map<std::string, std::vector<uint8_t>> CSimDataUploads::Uploads() const
{
    std::lock_guard lock(m_mutex);
    return m_uploads;
}

// Copies the bytes out under the lock; when nothing is stored under the path, *bytes stays as it
// was.
bool CSimDataUploads::FindUpload(const std::string& destination, std::vector<uint8_t>* bytes) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_uploads.find(destination);
    if (found == m_uploads.end())
        return false;
    *bytes = found->second;
    return true;
}

void CSimDataUploads::Serve(SOCKET client, int wakeFd, const UploadBlock& block)
{
    const uint32_t kind = GetU32(block.data(), 0);
    const bool withData = kind == kUploadImage || kind == kUploadParamFile;
    // Uploads are kept by kind and name, so a reopened upload resumes.
    std::string name = kind == kUploadImage ? GetText(block.data(), 40, 32) : "param";
    if (name.empty())
        name = "image";
    const std::string key = std::to_string(kind) + ":" + name;
    uint32_t resume = 0;
    // A device's own steering of its orders.
    int steer = -1;
    bool offline = false;
    if (!withData) {
        const std::string idNo = GetText(block.data(), 4, 32);
        if (CSimDevices* devices = m_devices.load())
            steer = devices->ResultFor(idNo, kind == kUploadSetConfig ? "setcfg" : "upgrade");
        // The server refuses an order for an offline device (a configuration
        // set, an upgrade, a file passed on): it never reaches the device.
        int channels = 0;
        bool online = true;
        const CSimVehicles* vehicles = m_vehicles.load();
        // LiveState must run before online is read. If it returns false, the device does not count
        // as offline.
        offline = (kind == kUploadSetConfig || kind == kUploadUpgradeOrder) && vehicles &&
                  vehicles->LiveState(idNo, &channels, &online) && !online;
        // Overrides the device's own steering, even -2, so an order for an offline device is still
        // answered.
        if (offline)
            steer = CSimDevices::kOfflineResult;
    }
    const SimDataFaults faults = m_faults.Get();
    if (withData) {
        std::lock_guard lock(m_mutex);
        // The size held is the next offset wanted; operator[] creates an empty entry for a new
        // key, giving 0.
        resume = static_cast<uint32_t>(m_partial[key].size());
    }
    // Changes only the offset announced: frames are still matched against the bytes really held.
    if (faults.resumeOffset >= 0)
        resume = static_cast<uint32_t>(faults.resumeOffset);
    uint32_t result = faults.resultValue;
    const bool fullFrame = faults.fullFrameBeforeResult;
    std::vector<uint8_t> body(kOpenSendReplyBytes - kPacketHeaderBytes, 0);
    PutU32(body.data(), 0, resume);
    if (!SimSend(client, wakeFd, SimDataReply(kDataOpenSend + 1, 0, body.data(), body.size())))
        return;
    bool ended = false;
    CSimFrameReader reader(client, wakeFd);
    auto onFrame = [&](const CAVParse::Frame& f) {
        if (f.type == kFrameData && f.length >= 16 && withData) {
            const uint32_t offset = GetU32(f.data, 8);
            std::lock_guard lock(m_mutex);
            auto& data = m_partial[key];
            // Only a frame that continues exactly at the end is kept. With 1000 bytes held, offset
            // 1000 and length 216 add 200 bytes after the 16-byte prefix; a repeat of offset 1000
            // is then ignored.
            if (offset == data.size())
                data.insert(data.end(), f.data + 16, f.data + f.length);
        } else if (f.type == kFrameEnd) {
            ended = true;
            return false;
        }
        return true;
    };
    while (!ended && reader.Poll(200, onFrame)) {
    }
    if (!ended)
        return; // the connection broke: the partial upload stays for a resume
    std::string destination = "/upload/" + name;
    if (withData) {
        {
            std::lock_guard lock(m_mutex);
            // Every upload gets a destination of its own.
            while (m_uploads.count(destination))
                destination = "/upload/" + name + "-" + std::to_string(++m_uploadCount);
            // Erasing the partial data makes the next upload of this kind and name start at 0
            // instead of resuming a finished one.
            m_uploads[destination] = m_partial[key];
            m_partial.erase(key);
        }
        if (fullFrame) {
            // Type 17 is no frame type; 10240 bytes fill an upload session's splitter.
            const std::vector<uint8_t> filler(10240 - kFrameHeaderBytes, 0);
            SimSend(client, wakeFd, BuildFrame(17, filler.data(), filler.size()));
        }
        SimSend(client, wakeFd, BuildUploadResultFrame(result, 0, destination));
    } else {
        if (steer == -2) {
            SimDrainUntilClosed(client, wakeFd); // the device does not answer
            return;
        }
        if (steer >= 0)
            result = static_cast<uint32_t>(steer);
        // Runs only while the result is 0, so a refused order changes no files. FindUpload takes
        // m_mutex itself, so the lock must not be held here.
        if (result == 0 && (kind == kUploadSetConfig || kind == kUploadUpgradeOrder)) {
            const auto upload = [this](const std::string& destination, std::vector<uint8_t>* bytes) {
                return FindUpload(destination, bytes);
            };
            if (!m_files.ApplyOrder(kind, block, upload))
                result = 2;
        }
        // A refusal for an offline device reaches no device: no progress.
        for (uint32_t done : {50u, 100u}) {
            if (offline)
                break;
            uint8_t progress[8];
            PutU32(progress, 0, 100);
            PutU32(progress, 4, done);
            SimSend(client, wakeFd, BuildFrame(kFrameProgress, progress, sizeof(progress)));
        }
        SimSend(client, wakeFd, BuildU32Frame(kFrameResultCode, result));
    }
    SimDrainUntilClosed(client, wakeFd);
}
