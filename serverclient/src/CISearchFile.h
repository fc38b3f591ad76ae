// Search of recording and picture files: on the vehicle (CISerachFileVehi,
// through a data server) or on the central server (CISearchFileSvr, a
// query to the login server). Both report each file found through the
// found-file callback, under the search lock, on the session thread.
#pragma once

#include "protocol/QueryPackets.h"
#include "serverclient/src/CIDataRecv.h"
#include "serverclient/src/CIDirRecv.h"

#include <set>
#include <string>

class CISearchFile {
public:
    explicit CISearchFile(uint32_t searchKind) : m_searchKind(searchKind) {}
    virtual ~CISearchFile() = default;

    // The message callback of the underlying session.
    virtual int SetMsgCallback(void* user, SessionMsgCallback function) = 0;
    // 1 while running, else 0.
    virtual int StartSearch(int year, int month, int day, int recordType, int channel, int beginSecond,
                            int endSecond) = 0;
    virtual int StopSearch() = 0;
    int SetFileCallback(void* user, SearchFileCallback function);

protected:
    void ReportFile(const _IDNRecFileInfo& info);

    CMutexLock m_fileLock; // guards the found-file callback pair
    SearchFileCallback m_fileFn = nullptr;
    void* m_fileUser = nullptr;
    uint32_t m_searchKind;
};

class CISerachFileVehi : public CISearchFile, public CIDataRecv {
public:
    // mode: the file kind sought, 1 picture files, 2 recording files.
    CISerachFileVehi(const std::string& idNo, int mode);
    ~CISerachFileVehi() override;
    int SetMsgCallback(void* user, SessionMsgCallback function) override;
    int StartSearch(int year, int month, int day, int recordType, int channel, int beginSecond, int endSecond) override;
    int StopSearch() override;

    // The file type code of the search block for a recording type.
    static int32_t FileTypeCode(int mode, int recordType);

protected:
    void OnDataFrame(const uint8_t* subHeader, const uint8_t* data, size_t length) override;

private:
    std::string m_idNo;
    int m_mode;
    SearchFields m_fields;
    std::set<std::string> m_reported; // paths reported in this search (session thread)
};

class CISearchFileSvr : public CISearchFile, public CIDirRecv {
public:
    // kind 2 or 3; value: given at open, the file kind of every entry.
    CISearchFileSvr(const std::string& idNo, int kind, int value);
    ~CISearchFileSvr() override;
    int SetMsgCallback(void* user, SessionMsgCallback function) override;
    int StartSearch(int year, int month, int day, int recordType, int channel, int beginSecond, int endSecond) override;
    int StopSearch() override;

protected:
    bool ConnectAndRequest(int* code, int* retry) override;
    void OnRecord(const uint8_t* subHeader, const uint8_t* record, size_t length) override;
    bool IsFinished() override { return m_ended; }

private:
    std::string m_idNo;
    int m_value;
    uint32_t m_year = 0, m_month = 0, m_day = 0;
    ServerSearchConditions m_conditions;
};
