// Lumora, the map library: puts a map window into a window of its host
// program and lets the host place and move vehicle markers, draw their
// tracks, centre and zoom the map, and correct raw positions through the
// grid table.
//
// Threads: every function that takes a map, and MAP_InitMap, on the thread
// that owns the host window (the GUI thread); MAP_FixGps on any thread.
// Texts are UTF-8; a host window is a QWidget*. Every function returns 0
// for success and 1 for failure (MAP_InitLangague: 1 when the file was
// taken), and 1 at once for a null map. No error crosses this interface.
// The map handle is the library's; MAP_FreeMap frees it.
#pragma once

#if defined(ZUQ_LUMORA_BUILD)
#define LUMORA_API __attribute__((visibility("default")))
#else
#define LUMORA_API
#endif

#ifdef __cplusplus
class QWidget;
extern "C" {
#else
typedef struct QWidget QWidget;
#endif

// View types of MAP_InitMap.
#define LUMORA_VIEW_WEB 0  // the browser view on a map page (MAP_SetAddr)
#define LUMORA_VIEW_MAPX 1 // the library's own drawing over the geoset of Map/map.ini

LUMORA_API int MAP_Initialize(void);
LUMORA_API int MAP_UnInitialize(void);
// *map is null unless 0 is returned.
LUMORA_API int MAP_InitMap(int viewType, QWidget* host, void** map);
// Host folder + "Map/Language/" + name; 1 when taken, 0 when missing or
// already the current file.
LUMORA_API int MAP_InitLangague(const char* name);
LUMORA_API int MAP_LoadSkin(int unused);
LUMORA_API int MAP_FreeMap(void* map);
LUMORA_API int MAP_SetAddr(void* map, const char* url);
LUMORA_API int MAP_InitCenter(void* map, const char* longitude, const char* latitude, int zoom);
LUMORA_API int MAP_MoveWnd(void* map);
LUMORA_API int MAP_ZoomIn(void* map);
LUMORA_API int MAP_ZoomOut(void* map);
LUMORA_API int MAP_SetCarCenter(void* map, int carId);
// direction 0-7, state 0-4 (0 online, 1 offline, 2 alarm, 3 alarm offline).
LUMORA_API int MAP_PlaceCar(void* map, int carId, const char* name, const char* longitude, const char* latitude,
                            const char* speed, const char* text, int direction, int state);
LUMORA_API int MAP_ClearCar(void* map, int carId);
LUMORA_API int MAP_AddTrackLine(void* map, int carId);
LUMORA_API int MAP_ClearTrackLine(void* map, int carId);
// The corrected position; outside the table's area it comes back unchanged.
LUMORA_API int MAP_FixGps(double longitude, double latitude, double* outLongitude, double* outLatitude);

#ifdef __cplusplus
}

// The export table in ordinal order (alphabetical), as data for checks.
constexpr const char* kLumoraExports[17] = {
    "MAP_AddTrackLine", "MAP_ClearCar",     "MAP_ClearTrackLine", "MAP_FixGps",   "MAP_FreeMap", "MAP_InitCenter",
    "MAP_InitLangague", "MAP_InitMap",      "MAP_Initialize",     "MAP_LoadSkin", "MAP_MoveWnd", "MAP_PlaceCar",
    "MAP_SetAddr",      "MAP_SetCarCenter", "MAP_UnInitialize",   "MAP_ZoomIn",   "MAP_ZoomOut"};
#endif
