/*
 * Downloads one device's configuration: StartDownload builds the request block before the session
 * starts, and OnDataFrame forwards configuration pieces with their offset, ignoring other kinds.
 */
#include "serverclient/src/CIGetDevCfg.h"

#include "protocol/WireBytes.h"

CIGetDevCfg::CIGetDevCfg(const std::string& idNo) : m_idNo(idNo) {}

CIGetDevCfg::~CIGetDevCfg()
{
    Stop();
}

int CIGetDevCfg::StartDownload()
{
    if (IsRunning())
        return 1;
    m_block = MakeConfigBlock(m_idNo);
    return Start();
}

void CIGetDevCfg::OnDataFrame(const uint8_t* subHeader, const uint8_t* data, size_t length)
{
    if (GetU32(subHeader, 4) == kDataKindConfig)
        PostData(data, static_cast<int>(length), static_cast<int>(GetU32(subHeader, 0)));
}
