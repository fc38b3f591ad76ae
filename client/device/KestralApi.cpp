#include "client/device/KestralApi.h"

#include "platform/kestral/Kestral.h"

namespace {

const KestralApi kPages = {
    MDVR_DisplayConfig,    MDVR_SetMyMapInfo,        MDVR_ActivePage,          MDVR_BtnImport,
    MDVR_BtnExport,        MDVR_GetIsImport,         MDVR_GetImExportFilePath, MDVR_SaveImportAll,
    MDVR_SaveLocalCfgFile, MDVR_SaveLocalCfgFileOld, MDVR_ReleaseConfig,
};
const KestralApi* g_api = &kPages;

} // namespace

const KestralApi& Kestral()
{
    return *g_api;
}

void SetKestralApi(const KestralApi* api)
{
    g_api = api ? api : &kPages;
}
