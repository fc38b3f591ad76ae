// The seventeen exported functions: each checks its map, runs the view's
// operation and keeps every exception inside the library.
#include "base/DebugOutput.h"
#include "maplib/include/Lumora.h"
#include "maplib/src/CGpsFixTable.h"
#include "maplib/src/CGpsSet.h"
#include "maplib/src/CMapLanguage.h"
#include "maplib/src/CMapXView.h"
#include "maplib/src/CWebMapView.h"

#include <exception>
#include <mutex>
#include <set>

namespace {

// The live maps: a stale or foreign handle is refused, not used.
std::mutex g_mapsLock;
std::set<CMapView*> g_maps;

// The handle is compared by address and not dereferenced until it is found. The lock ends with
// this lookup: an operation may run an event loop that enters the library again, and holding the
// plain mutex meanwhile would deadlock.
CMapView* Live(void* map)
{
    std::lock_guard<std::mutex> lock(g_mapsLock);
    auto found = g_maps.find(static_cast<CMapView*>(map));
    return found == g_maps.end() ? nullptr : *found;
}

// An exception must not cross the C interface into the host, so it is written to the debug output
// and becomes 1, the failure code of the map operations.
template <class Call>
int Guarded(const char* name, Call call)
{
    try {
        return call();
    } catch (const std::exception& error) {
        OutputDebugStringA((std::string("Lumora: ") + name + ": " + error.what() + "\n").c_str());
    } catch (...) {
        OutputDebugStringA((std::string("Lumora: ") + name + " failed\n").c_str());
    }
    return 1;
}

template <class Call>
int OnMap(const char* name, void* map, Call call)
{
    // The lookup is inside the guard too. A null, freed or foreign handle gives 1 without running
    // the call.
    return Guarded(name, [&] {
        CMapView* view = Live(map);
        return view ? call(view) : 1;
    });
}

// Load: the table and the pool are ready before the first call.
struct CMapLibraryApp {
    CMapLibraryApp()
    {
        CGpsSetPool::Instance();
        CGpsFixTable::Instance();
    }
    // Runs when the library is unloaded or the program ends. FixGps copes with a null table and
    // then passes positions through.
    ~CMapLibraryApp()
    {
        CGpsFixTable::Release();
        CMapLanguage::Release();
    }
} g_app;

} // namespace

extern "C" {

// Nothing to set up: g_app has done it at load time, so a host may call this any number of times.
LUMORA_API int MAP_Initialize(void)
{
    return 0;
}

LUMORA_API int MAP_UnInitialize(void)
{
    return 0;
}

LUMORA_API int MAP_InitMap(int viewType, QWidget* host, void** map)
{
    return Guarded("MAP_InitMap", [&] {
        if (!map)
            return 1;
        *map = nullptr;
        // Owns the view until it is registered, so a failed Init or an exception destroys it and
        // the caller's handle stays null.
        std::unique_ptr<CMapView> view;
        if (viewType == LUMORA_VIEW_WEB)
            view = std::make_unique<CWebMapView>();
        else if (viewType == LUMORA_VIEW_MAPX)
            view = std::make_unique<CMapXView>();
        else
            return 1;
        // Runs before the lock is taken, so building the widgets does not hold up or block other
        // lookups.
        if (view->Init(host) != 0)
            return 1;
        std::lock_guard<std::mutex> lock(g_mapsLock);
        // Insert comes before release: if the insert throws, the unique_ptr still owns the view.
        g_maps.insert(view.get());
        *map = view.release();
        return 0;
    });
}

LUMORA_API int MAP_InitLangague(const char* name)
{
    const int taken = Guarded("MAP_InitLangague", [&] {
        // A null name must be turned away before it is joined to the path, as adding a null char
        // pointer to a string is undefined.
        if (!name)
            return 0;
        return CMapLanguage::Instance()->Load(GetHostFolder() + "Map/Language/" + name);
    });
    // Load results other than 1 are folded to 0, so the host sees two values.
    return taken == 1 ? 1 : 0;
}

// Any skin number is accepted and ignored.
LUMORA_API int MAP_LoadSkin(int)
{
    return 0;
}

LUMORA_API int MAP_FreeMap(void* map)
{
    return Guarded("MAP_FreeMap", [&] {
        CMapView* view = Live(map);
        if (!view)
            return 1;
        {
            // The handle leaves the set before the view is torn down, so a second free, or a call
            // arriving during Free, is refused with 1.
            std::lock_guard<std::mutex> lock(g_mapsLock);
            g_maps.erase(view);
        }
        view->Free();
        delete view;
        return 0;
    });
}

LUMORA_API int MAP_SetAddr(void* map, const char* url)
{
    return OnMap("MAP_SetAddr", map, [&](CMapView* v) { return v->SetAddr(url); });
}

LUMORA_API int MAP_InitCenter(void* map, const char* longitude, const char* latitude, int zoom)
{
    return OnMap("MAP_InitCenter", map, [&](CMapView* v) { return v->InitCenter(longitude, latitude, zoom); });
}

LUMORA_API int MAP_MoveWnd(void* map)
{
    return OnMap("MAP_MoveWnd", map, [&](CMapView* v) { return v->MoveWnd(); });
}

LUMORA_API int MAP_ZoomIn(void* map)
{
    return OnMap("MAP_ZoomIn", map, [&](CMapView* v) { return v->ZoomIn(); });
}

LUMORA_API int MAP_ZoomOut(void* map)
{
    return OnMap("MAP_ZoomOut", map, [&](CMapView* v) { return v->ZoomOut(); });
}

LUMORA_API int MAP_SetCarCenter(void* map, int carId)
{
    return OnMap("MAP_SetCarCenter", map, [&](CMapView* v) { return v->SetCarCenter(carId); });
}

LUMORA_API int MAP_PlaceCar(void* map, int carId, const char* name, const char* longitude, const char* latitude,
                            const char* speed, const char* text, int direction, int state)
{
    // Texts, direction and state go on unchecked; making sense of them is the view's part.
    return OnMap("MAP_PlaceCar", map, [&](CMapView* v) {
        return v->PlaceCar(carId, name, longitude, latitude, speed, text, direction, state);
    });
}

LUMORA_API int MAP_ClearCar(void* map, int carId)
{
    return OnMap("MAP_ClearCar", map, [&](CMapView* v) { return v->ClearCar(carId); });
}

LUMORA_API int MAP_AddTrackLine(void* map, int carId)
{
    return OnMap("MAP_AddTrackLine", map, [&](CMapView* v) { return v->AddTrackLine(carId); });
}

LUMORA_API int MAP_ClearTrackLine(void* map, int carId)
{
    return OnMap("MAP_ClearTrackLine", map, [&](CMapView* v) { return v->ClearTrackLine(carId); });
}

// Needs no map handle and returns 0 on each path. With a null output pointer nothing is written,
// not even the other output.
LUMORA_API int MAP_FixGps(double longitude, double latitude, double* outLongitude, double* outLatitude)
{
    if (!outLongitude || !outLatitude)
        return 0;
    const CGpsFixTable* table = CGpsFixTable::Instance();
    // Without a table the position goes out as it came in, so the outputs are set all the same.
    if (!table) {
        *outLongitude = longitude;
        *outLatitude = latitude;
        return 0;
    }
    table->FixGps(longitude, latitude, outLongitude, outLatitude);
    return 0;
}

} // extern "C"
