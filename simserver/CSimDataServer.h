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
// Threads: one thread per connection (CSimTcpListener); every member may
// be called from any thread.
#pragma once

#include "protocol/DataServerPackets.h"
#include "simserver/CSimDevices.h"
#include "simserver/CSimTcpListener.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CSimFleet;
class CSimVehicles;
class CSimLiveMedia;
class CSimRecordings;

struct SimFile {
    std::string idNo;
    std::string path; // path on the device, as the search reports it
    uint32_t channel = 1;
    int32_t typeValue = 0; // 0/1/-1 recordings, 11/12/13 pictures
    uint32_t begin = 0;    // seconds of the day
    uint32_t end = 0;
    std::string text;
    std::vector<uint8_t> bytes; // the content, or
    std::string diskPath;       // a file on disk with it (large files)
};

struct SimDataFaults {
    int refuseAddressing = -1; // result byte of the addressing reply
    bool addressingSilent = false;
    int refuseOpen = -1;        // result byte of the open reply ...
    int refuseOpenCount = 0;    // ... for this many opens (-1: every open)
    int64_t cutAfterBytes = -1; // the next download connection closes after this many bytes
    int errorValue = -1;        // an Error frame with this value opens the next receive connections ...
    int errorCount = 0;         // ... this many of them
    bool silent = false;        // accept opens, then send nothing
    bool duplicateEntries = false;
    bool shortFrames = false; // a Data frame and a PlaybackRecord shorter than their sub-headers open each receive

    uint32_t resultValue = 0;  // the server result of uploads, upgrade orders and configuration sets
    int64_t resumeOffset = -1; // the resume offset every upload open announces (-1: what is held)
    bool fullFrameBeforeResult =
        false; // a frame of an unknown type, as long as a frame can be, before an upload's result
};

// One open request the data server received.
struct SimDataOpen {
    uint16_t command = 0;       // 5 receive, 7 send
    std::vector<uint8_t> block; // the download or upload block
};

class CSimDataServer {
public:
    CSimDataServer();
    ~CSimDataServer();
    bool Start(uint16_t port = 0);
    void Stop();
    int Port() const { return m_listener.Port(); }

    // Files of every device of the fleet: two recordings and a picture per
    // channel (at most two channels) and a configuration file, each made
    // from a seed of its own when it is asked for. Files() lists them
    // first; SetConfig replaces a device's configuration file.
    void AddFleetFiles(const CSimFleet& fleet);
    // The fleet's pictures carry these bytes (the test picture's JPEG)
    // instead of made-up ones; set before the first connection.
    void SetFleetPicture(const std::vector<uint8_t>& jpeg) { m_fleetPicture = jpeg; }
    void AddFile(const SimFile& file);
    void SetConfig(const std::string& idNo, const std::vector<uint8_t>& bytes);
    std::vector<SimFile> Files(const std::string& idNo) const;
    // A recorder's configuration (the fleet's, or as last set), the files
    // uploads put on it and its firmware version.
    std::string DeviceConfig(const std::string& idNo) const;
    std::string DeviceFiles(const std::string& idNo) const;
    // The devices' steering of configuration sets and upgrade orders.
    void SetDevices(CSimDevices* devices) { m_devices = devices; }
    // The online states: a configuration set or an upgrade order (firmware
    // or a file passed on) for an offline device is refused
    // (CSimDevices::kOfflineResult). Null: every device takes it.
    void SetVehicles(const CSimVehicles* vehicles) { m_vehicles = vehicles; }

    // The fleet's devices keep real recordings (CSimRecordings, in the
    // folder) in place of the made-up ones: searches list them for the day
    // asked, downloads send their files and playbacks stream their frames.
    // Called before the first connection. False when the media has no clips.
    bool EnableRecordings(const CSimFleet& fleet, const CSimLiveMedia& media, const std::string& folder);
    // The real recordings of a fleet device for a day (made when missing);
    // empty while they are not enabled.
    std::vector<SimFile> Recordings(const std::string& idNo, int year, int month, int day) const;

    // What a search of the day and span finds: Files, with the real
    // recordings of the day (when enabled) in place of the made-up ones.
    std::vector<SimFile> SearchFiles(const std::string& idNo, int year, int month, int day, uint32_t begin,
                                     uint32_t end) const;
    // A file's size (on disk for large files).
    static uint64_t SizeOf(const SimFile& file);

    void SetFaults(const SimDataFaults& faults);
    SimDataFaults Faults() const;

    // The answer to an addressing datagram of the login channel; empty
    // when none is to be sent.
    std::vector<uint8_t> AnswerAddressing(const uint8_t* datagram, size_t length);

    // Observation.
    std::vector<std::vector<uint8_t>> Addressings() const;
    std::vector<SimDataOpen> Opens() const;
    // Completed uploads by destination name, and the control frames of
    // playbacks as {code, value}.
    std::map<std::string, std::vector<uint8_t>> Uploads() const;
    std::vector<std::pair<uint32_t, uint32_t>> PlaybackControls() const;
    bool WaitForOpens(size_t count, int timeoutMs) const;
    // Playback pacing: a record every this many milliseconds.
    void SetPlaybackIntervalMs(int ms);

    static constexpr size_t kPieceBytes = 60000;
    static constexpr size_t kPlaybackMediaBytes = 1024;
    static constexpr uint32_t kPlaybackRecordsPerSecond = 25;

private:
    void Serve(SOCKET client, int wakeFd);
    void ServeReceive(SOCKET client, int wakeFd, const DownloadBlock& block);
    void ServeSend(SOCKET client, int wakeFd, const UploadBlock& block);
    void ServeSearch(SOCKET client, int wakeFd, const DownloadBlock& block);
    void ServeFile(SOCKET client, int wakeFd, const DownloadBlock& block);
    void ServeConfig(SOCKET client, int wakeFd, const DownloadBlock& block);
    void ServePlayback(SOCKET client, int wakeFd, const DownloadBlock& block);
    void ServeRecordedPlayback(SOCKET client, int wakeFd, const std::string& idNo, const PlaybackFields& fields);
    bool FindFile(const std::string& idNo, const std::string& path, SimFile* file) const;
    // With m_mutex held.
    void MakeFleetFiles(const std::string& idNo, std::vector<SimFile>* out) const;
    std::vector<uint8_t> FleetConfig(const std::string& idNo) const;
    std::string FirmwareVersion(const std::string& idNo) const;
    bool ApplyOrder(uint32_t kind, const UploadBlock& block);
    bool TakeFault(int* value, int* count);
    void Notify();

    CSimTcpListener m_listener;
    mutable std::mutex m_mutex; // guards everything below
    mutable std::condition_variable m_changed;
    struct FleetFiles {
        uint32_t firstSeed; // recordings and pictures, then the configuration file
        uint8_t channels;   // 1 or 2
    };
    static constexpr uint32_t kFleetFilesPerChannel = 3;
    std::map<std::string, FleetFiles> m_fleetFiles; // by id-no
    std::vector<uint8_t> m_fleetPicture;            // empty: made-up pictures
    std::vector<SimFile> m_files;                   // added one by one
    std::map<std::string, std::vector<uint8_t>> m_configs;
    SimDataFaults m_faults;
    std::vector<std::vector<uint8_t>> m_addressings;
    std::vector<SimDataOpen> m_opens;
    std::map<std::string, std::vector<uint8_t>> m_partial; // uploads under way
    std::map<std::string, std::vector<uint8_t>> m_uploads;
    std::vector<std::pair<uint32_t, uint32_t>> m_controls;
    int m_playbackIntervalMs = 2;
    std::unique_ptr<CSimRecordings> m_recordings; // set before serving
    uint32_t m_uploadCount = 0;
    std::map<std::string, std::string> m_firmware;                                    // version by id-no
    std::map<std::string, std::map<std::string, std::vector<uint8_t>>> m_deviceFiles; // path -> bytes by id-no
    std::atomic<CSimDevices*> m_devices{nullptr};
    std::atomic<const CSimVehicles*> m_vehicles{nullptr};
};
