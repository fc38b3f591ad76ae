// The stored login (user name and password) of each device, for the SMS
// commands: a map by device id kept in the per-login folder's file
// "DevUserInfo/DevUserInfo", a plain run of 20-byte records in ascending
// device id. User-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CDevUserInfo {
public:
#pragma pack(push, 1)
    struct Record {
        int32_t deviceId;
        char user[8];     // legacy text, at most 7 bytes, zero-padded
        char password[8]; // likewise
    };
#pragma pack(pop)
    static_assert(sizeof(Record) == 20);

    virtual ~CDevUserInfo() = default;
    static CDevUserInfo* GetInstance();
    static void ReleaseInstance();

    // Reads perLoginFolder + "/DevUserInfo/DevUserInfo": complete records
    // until the file ends (a cut last record is ignored); the first record
    // of an id wins. A missing or unreadable file leaves the store empty.
    void Load(const std::string& perLoginFolder);
    // 0 when the device has no record; else 1 with each text cut to 6
    // legacy bytes (never inside a character), in UTF-8.
    int Get(int deviceId, std::string* user, std::string* password) const;
    // Stores each text cut to 7 legacy bytes and rewrites the whole file
    // (through a temporary file, readable by its owner only). False when it
    // could not be written; the record is kept in memory either way.
    bool Set(int deviceId, const std::string& user, const std::string& password);
    const std::string& GetPath() const
    {
        return m_path;
    }

private:
    bool Save() const;

    std::map<int, Record> m_records;
    std::string m_path;
};
