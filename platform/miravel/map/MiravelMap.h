// The map viewer's map windows: one map in a host window, with vehicle
// markers and their context menus, the operator's shapes (user points),
// the drawing tools, region selection and tracks, drawn by the project's
// map canvas. Texts are UTF-8; a host window is a QWidget*; marker ids are
// the caller's pointer-sized values; out texts are buffers of
// kMapTextBytes bytes. Every function returns 0 for success and 1 for
// failure unless it says otherwise; a null map fails.
//
// User-interface thread only. Callbacks run on that thread inside the
// operator's input; they may post, not destroy the map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QWidget;

constexpr size_t kMapTextBytes = 260;

typedef struct MiravelMap* HMAP;
typedef struct MiravelUserPoint* HMAPPOINT;
typedef struct MiravelTrack* HMAPTRACK;

// (marker id, menu 0-2, item, user)
typedef void (*MapMarkerMenuCB)(intptr_t id, int menu, int item, void* user);
// (marker id, out tooltip, user): the tooltip of a marker updated without a
// summary, asked when the operator hovers it (UTF-8; empty: the name).
typedef void (*MapMarkerTipCB)(intptr_t id, std::string* tip, void* user);
// (drawing kind, text 1, text 2, user): kinds 1 point, 2 rectangle, 3
// polygon, 5 ruler (text 1: metres), 6 line, 11 circle; texts of "%.6f,"
// values (longitudes, latitudes).
typedef void (*MapTabTypeEndCB)(int kind, const char* text1, const char* text2, void* user);
// (marker id, in-region, n, i, user, spare): in-region 1: marker i of n
// (1 ... n) inside a drawn region; else a click on marker id (n 1) or on
// the empty map (id 0, n 0).
typedef void (*MapRegionSelectCB)(intptr_t id, int inRegion, int n, int i, void* user, void* spare);

// Map kinds: 0, 1, 2 and 4 (all drawn by the canvas; 1 labels vehicles
// from the client's texts).
int MAP_CreateMapWnd(int kind, QWidget* host, HMAP* map);
int MAP_DestroyMapWnd(HMAP map);
int MAP_FitHostWnd(HMAP map);
// Nonzero once the map is loaded.
int MAP_IsMapReady(HMAP map);
// Section MAP of settingsPath: LONGITUDE, LATITUDE, ZOOM (the start view)
// and TILEURL (the tile address template; empty or missing: a grid).
int MAP_SetMapInfo(HMAP map, const char* settingsPath, const char* reserved, int isMain);
int MAP_GetCenterLngLat(HMAP map, char* longitude, char* latitude);
int MAP_SetCenterLngLat(HMAP map, const char* longitude, const char* latitude);
int MAP_GetZoom(HMAP map, char* zoom);
int MAP_SetZoom(HMAP map, const char* zoom);

int MAP_CreateMarker(HMAP map, intptr_t id);
int MAP_DeleteMarker(HMAP map, intptr_t id);
int MAP_SetMarkerName(HMAP map, intptr_t id, const char* name);
int MAP_AddMarkerMenu(HMAP map, intptr_t id, int menu, const char* title, int hasItems);
int MAP_AddMarkerMenuItem(HMAP map, intptr_t id, int menu, int item, const char* text);
int MAP_ClearMarkerMenu(HMAP map, intptr_t id, int menu, int reserved);
// sector 0-7 (clockwise from north), the icon state and four texts: speed,
// time, short summary, long summary.
int MAP_UpdateMarker(HMAP map, intptr_t id, const char* longitude, const char* latitude, int sector, int state,
                     const char* speed, const char* time, const char* summary, const char* details);
int MAP_SetMarkerAlarm(HMAP map, intptr_t id, int on);
// id 0: nothing selected; -1: clear the selection.
int MAP_SelectMarker(HMAP map, intptr_t id, int centre);
int MAP_CenterVehicle2(HMAP map, intptr_t id, int reserved);
// 1 when the marker has a position inside the map's view, else 0.
int MAP_IsMarkerInView(HMAP map, intptr_t id);
int MAP_ShowTravelLine(HMAP map, intptr_t id);

int MAP_SetMarkerMenuCB(HMAP map, void* user, MapMarkerMenuCB callback);
int MAP_SetMarkerTipCB(HMAP map, void* user, MapMarkerTipCB callback);
int MAP_SetTabTypeEndCB(HMAP map, void* user, MapTabTypeEndCB callback);
// Ends the drawing the last callback reported (the tool returns to panning).
int MAP_ReleaseMapTab(HMAP map);
int MAP_SetRegionSelectCB(HMAP map, MapRegionSelectCB callback, void* user, int reserved);

int MAP_CreateUserPoint(HMAP map, HMAPPOINT* point);
// kind: the drawing kind; coordinate lists of comma-separated degrees;
// colour six hex digits "RRGGBB".
int MAP_SetUserPoint(HMAP map, HMAPPOINT point, int kind, const char* name, const char* longitudes,
                     const char* latitudes, int style, const char* colour, const char* text);
int MAP_LocateUserPoint(HMAP map, HMAPPOINT point);
int MAP_DeleteUserPoint(HMAP map, HMAPPOINT point);

// Tracks. A null track is ignored (1).
int MAP_TKCreateTrack(HMAP map, HMAPTRACK* track);
int MAP_TKFreeTrack(HMAPTRACK track);
int MAP_TKAddPoint(HMAPTRACK track, const char* longitude, const char* latitude);
// Draws the line through the points added so far.
int MAP_TKDrawLine(HMAPTRACK track);
// Answers 0.
int MAP_TKSetPointIndex(HMAPTRACK track, int index, int endFlag);
// A marker in slot; keep 0: among the at most MAP_TKSetMarkerMaxCount
// unkept markers, the oldest dropped first.
int MAP_TKAddPointMarker(HMAPTRACK track, int slot, const char* label, const char* longitude, const char* latitude,
                         int sector, int icon, const char* alarmText, const char* info, int keep);
int MAP_TKSetPointText(HMAPTRACK track, int index, const char* label, const char* info);
int MAP_TKSelectPoint(HMAPTRACK track, int slot);
int MAP_TKShowPointInfo(HMAPTRACK track, int show);
int MAP_TKSetMarkerMaxCount(HMAPTRACK track, int count);

// For tests: every call above, one line each ("MAP_UpdateMarker 7 114.1 ..."),
// since the last clear (nothing is kept before the first clear); the canvas of a map; and the canvas's handle of a
// track (0 for a track that is not live).
std::vector<std::string> MiravelMapCallLog();
void MiravelClearMapCallLog();
class CMapCanvas;
CMapCanvas* MiravelMapCanvas(HMAP map);
int MiravelTrackOnCanvas(HMAPTRACK track);
