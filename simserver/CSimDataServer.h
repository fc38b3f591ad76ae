// The simulator's data server: it answers the addressing requests that
// reach the login channel (main type 3) with its own address, and serves
// the receive and send connections that the client opens on it.
//
// It holds files per device (recordings, pictures, configuration files),
// found by the vehicle file search, sent by downloads with resume, played
// back as PlaybackRecord frames (with seek and hold), and it receives
// uploads, the upgrade order and the configuration set.
//
// Faults a test asks for: refuse the addressing or the open with a result
// byte, answer no addressing, cut a download connection after some bytes,
// send an Error frame, go silent after the open, report entries twice,
// send frames shorter than their sub-headers.
//
// This class reads each connection's open, records it, answers refusals
// and the faults of a receive open, and hands the connection on: files and
// what orders did to the devices in CSimDataFiles, the search, file and
// configuration downloads in CSimDataDownloads, playback in
// CSimDataPlayback, uploads and orders in CSimDataUploads, the faults in
// CSimDataFaults, the frames of a connection in SimDataConnection.h.
//
// Threads: one thread per connection (CSimTcpListener); every member may
// be called from any thread.
#pragma once

#include "protocol/DataServerPackets.h"
#include "simserver/CSimDataDownloads.h"
#include "simserver/CSimDataFaults.h"
#include "simserver/CSimDataFiles.h"
#include "simserver/CSimDataPlayback.h"
#include "simserver/CSimDataUploads.h"
#include "simserver/CSimDevices.h"
#include "simserver/CSimTcpListener.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CSimFleet;
class CSimVehicles;
class CSimLiveMedia;

// One open request the data server received.
struct SimDataOpen {
    uint16_t command = 0;       // 5 receive, 7 send
    std::vector<uint8_t> block; // the download or upload block
};

class CSimDataServer {
public:
    CSimDataServer();
    ~CSimDataServer();
    CSimDataServer(const CSimDataServer&) = delete;
    CSimDataServer& operator=(const CSimDataServer&) = delete;
    bool Start(uint16_t port = 0);
    void Stop();
    int Port() const { return m_listener.Port(); }

    // Files of every device of the fleet: two recordings and a picture per
    // channel (at most two channels) and a configuration file, each made
    // from a seed of its own when it is asked for. Files() lists them
    // first; SetConfig replaces a device's configuration file.
    void AddFleetFiles(const CSimFleet& fleet) { m_files.AddFleetFiles(fleet); }
    // The fleet's pictures carry these bytes (the test picture's JPEG)
    // instead of made-up ones; set before the first connection.
    void SetFleetPicture(const std::vector<uint8_t>& jpeg) { m_files.SetFleetPicture(jpeg); }
    void AddFile(const SimFile& file) { m_files.AddFile(file); }
    void SetConfig(const std::string& idNo, const std::vector<uint8_t>& bytes) { m_files.SetConfig(idNo, bytes); }
    std::vector<SimFile> Files(const std::string& idNo) const { return m_files.Files(idNo); }
    // A recorder's configuration (the fleet's, or as last set), the files
    // uploads put on it and its firmware version.
    std::string DeviceConfig(const std::string& idNo) const { return m_files.DeviceConfig(idNo); }
    std::string DeviceFiles(const std::string& idNo) const { return m_files.DeviceFiles(idNo); }
    // The devices' steering of configuration sets and upgrade orders.
    void SetDevices(CSimDevices* devices) { m_uploads.SetDevices(devices); }
    // The online states: a configuration set or an upgrade order (firmware
    // or a file passed on) for an offline device is refused
    // (CSimDevices::kOfflineResult). Null: every device takes it.
    void SetVehicles(const CSimVehicles* vehicles);

    // The fleet's devices keep real recordings (CSimRecordings, in the
    // folder) in place of the made-up ones: searches list them for the day
    // asked, downloads send their files and playbacks stream their frames.
    // Called before the first connection. False when the media has no clips.
    bool EnableRecordings(const CSimFleet& fleet, const CSimLiveMedia& media, const std::string& folder)
    {
        return m_files.EnableRecordings(fleet, media, folder);
    }
    // The real recordings of a fleet device for a day (made when missing);
    // empty while they are not enabled.
    std::vector<SimFile> Recordings(const std::string& idNo, int year, int month, int day) const
    {
        return m_files.Recordings(idNo, year, month, day);
    }

    // What a search of the day and span finds: Files, with the real
    // recordings of the day (when enabled) in place of the made-up ones.
    std::vector<SimFile> SearchFiles(const std::string& idNo, int year, int month, int day, uint32_t begin,
                                     uint32_t end) const
    {
        return m_files.SearchFiles(idNo, year, month, day, begin, end);
    }
    // A file's size (on disk for large files).
    static uint64_t SizeOf(const SimFile& file) { return CSimDataFiles::SizeOf(file); }

    void SetFaults(const SimDataFaults& faults) { m_faults.Set(faults); }
    SimDataFaults Faults() const { return m_faults.Get(); }

    // The answer to an addressing datagram of the login channel; empty
    // when none is to be sent.
    std::vector<uint8_t> AnswerAddressing(const uint8_t* datagram, size_t length);

    // Observation.
    std::vector<std::vector<uint8_t>> Addressings() const;
    std::vector<SimDataOpen> Opens() const;
    // Completed uploads by destination name, and the control frames of
    // playbacks as {code, value}.
    std::map<std::string, std::vector<uint8_t>> Uploads() const { return m_uploads.Uploads(); }
    std::vector<std::pair<uint32_t, uint32_t>> PlaybackControls() const { return m_playback.Controls(); }
    bool WaitForOpens(size_t count, int timeoutMs) const;
    // Playback pacing: a record every this many milliseconds.
    void SetPlaybackIntervalMs(int ms) { m_playback.SetIntervalMs(ms); }

    static constexpr size_t kPieceBytes = CSimDataDownloads::kPieceBytes;
    static constexpr size_t kPlaybackMediaBytes = CSimDataPlayback::kMediaBytes;
    static constexpr uint32_t kPlaybackRecordsPerSecond = CSimDataPlayback::kRecordsPerSecond;

private:
    void Serve(SOCKET client, int wakeFd);
    void ServeReceive(SOCKET client, int wakeFd, const DownloadBlock& block);

    // The parts the connections use; the listener below is stopped before
    // they go.
    CSimDataFiles m_files;
    CSimDataFaults m_faults;
    CSimDataDownloads m_downloads{m_files, m_faults};
    CSimDataPlayback m_playback{m_files};
    CSimDataUploads m_uploads{m_files, m_faults};
    CSimTcpListener m_listener;
    mutable std::mutex m_mutex; // guards the members below
    mutable std::condition_variable m_changed;
    std::vector<std::vector<uint8_t>> m_addressings;
    std::vector<SimDataOpen> m_opens;
};
