/*
 * Fills one constant table with the page functions and hands it out by reference.
 */
#include "client/device/KestralApi.h"

#include "platform/kestral/Kestral.h"

namespace {

// Positional: the order must follow the struct's members, since entries of equal type swap without
// a compile error.
const KestralApi kPages = {
    MDVR_DisplayConfig,    MDVR_SetMyMapInfo,        MDVR_ActivePage,          MDVR_BtnImport,
    MDVR_BtnExport,        MDVR_GetIsImport,         MDVR_GetImExportFilePath, MDVR_SaveImportAll,
    MDVR_SaveLocalCfgFile, MDVR_SaveLocalCfgFileOld, MDVR_ReleaseConfig,
};

} // namespace

const KestralApi& Kestral()
{
    return kPages;
}
