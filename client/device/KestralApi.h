// The recorder configuration pages' calls the dialogs make, in one table.
// User-interface thread only.
#pragma once

struct KestralApi {
    void* (*DisplayConfig)(void* parent, const char* path, int flag);
    void (*SetMyMapInfo)(const void* records, int count);
    int (*ActivePage)();
    int (*BtnImport)();
    void (*BtnExport)();
    int (*GetIsImport)();
    const char* (*GetImExportFilePath)();
    int (*SaveImportAll)(const char* path);
    int (*SaveLocalCfgFile)(const char* path, int flag);
    int (*SaveLocalCfgFileOld)(const char* path, int flag);
    void (*ReleaseConfig)();
};

// The table of the pages of platform/kestral.
const KestralApi& Kestral();
