// Download of a device's configuration through a data server: each Data
// piece of kind 16 goes to the data callback (data, length, offset).
#pragma once

#include "serverclient/src/CIDataRecv.h"

#include <string>

class CIGetDevCfg : public CIDataRecv {
public:
    explicit CIGetDevCfg(const std::string& idNo);
    ~CIGetDevCfg() override;
    int StartDownload();

protected:
    void OnDataFrame(const uint8_t* subHeader, const uint8_t* data, size_t length) override;

private:
    std::string m_idNo;
};
