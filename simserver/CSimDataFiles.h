// The files the simulator's data server holds per device, and what orders
// did to the devices.
//
// Files: two recordings and a picture per channel of every fleet device,
// made from seeds when asked for; files a test adds; the real recordings
// (CSimRecordings) in place of the made-up ones once enabled. The vehicle
// file search, downloads and playbacks find them here.
//
// Devices: each recorder's configuration (the fleet's, or as a
// configuration set left it), its firmware version and the files uploads
// put on it (ApplyOrder).
//
// Threads: every member may be called from any thread, but
// SetFleetPicture and EnableRecordings before the first connection.
#pragma once

#include "protocol/DataServerPackets.h"

#include <atomic>
#include <cstdint>
#include <functional>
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

class CSimDataFiles {
public:
    CSimDataFiles();
    ~CSimDataFiles();
    CSimDataFiles(const CSimDataFiles&) = delete;
    CSimDataFiles& operator=(const CSimDataFiles&) = delete;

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
    // The configuration file a download sends; empty for an unknown device.
    std::vector<uint8_t> ConfigBytes(const std::string& idNo) const;
    // The fleet clock, which says what is recorded yet. Null: every day
    // has passed.
    void SetVehicles(const CSimVehicles* vehicles) { m_vehicles = vehicles; }

    // The fleet's devices keep real recordings (CSimRecordings, in the
    // folder) in place of the made-up ones: searches list them for the day
    // asked, downloads send their files and playbacks stream their frames.
    // Called before the first connection. False when the media has no clips.
    bool EnableRecordings(const CSimFleet& fleet, const CSimLiveMedia& media, const std::string& folder);
    bool RecordingsEnabled() const { return m_recordings != nullptr; }
    // The real recordings of a fleet device for a day (made when missing);
    // empty while they are not enabled.
    std::vector<SimFile> Recordings(const std::string& idNo, int year, int month, int day) const;

    // What a search of the day and span finds: Files, with the real
    // recordings of the day (when enabled) in place of the made-up ones.
    std::vector<SimFile> SearchFiles(const std::string& idNo, int year, int month, int day, uint32_t begin,
                                     uint32_t end) const;
    // The file a download names by its path; an empty id-no searches every
    // device's files. False when there is none.
    bool FindFile(const std::string& idNo, const std::string& path, SimFile* file) const;
    // A file's size (on disk for large files).
    static uint64_t SizeOf(const SimFile& file);

    // What an upgrade order or a configuration set (kind of the upload
    // block) does to the device, with the bytes of the uploads it names
    // (upload: false when none is held under the name); false when an
    // uploaded configuration is not one.
    using UploadLookup = std::function<bool(const std::string& name, std::vector<uint8_t>* bytes)>;
    bool ApplyOrder(uint32_t kind, const UploadBlock& block, const UploadLookup& upload);

private:
    // With m_mutex held.
    void MakeFleetFiles(const std::string& idNo, std::vector<SimFile>* out) const;
    std::vector<uint8_t> FleetConfig(const std::string& idNo) const;
    std::string FirmwareVersion(const std::string& idNo) const;
    std::vector<uint8_t> ConfigLocked(const std::string& idNo) const;

    mutable std::mutex m_mutex; // guards everything below but m_recordings
    struct FleetFiles {
        uint32_t firstSeed; // recordings and pictures, then the configuration file
        uint8_t channels;   // 1 or 2
    };
    static constexpr uint32_t kFleetFilesPerChannel = 3;
    std::map<std::string, FleetFiles> m_fleetFiles; // by id-no
    std::vector<uint8_t> m_fleetPicture;            // empty: made-up pictures
    std::vector<SimFile> m_files;                   // added one by one
    std::map<std::string, std::vector<uint8_t>> m_configs;
    std::map<std::string, std::string> m_firmware;                                    // version by id-no
    std::map<std::string, std::map<std::string, std::vector<uint8_t>>> m_deviceFiles; // path -> bytes by id-no
    std::unique_ptr<CSimRecordings> m_recordings;                                     // set before serving
    std::atomic<const CSimVehicles*> m_vehicles{nullptr};
};
