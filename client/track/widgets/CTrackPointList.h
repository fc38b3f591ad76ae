// The track replay pane's point list: a row per point added at the top
// (number, direction, time, speed, mileage, position, address, alarm and
// status texts), and the address column filled by a worker of the list
// that asks the source the settings name (the map viewer's two web
// services, or the client's address map) and posts each address found to
// the pane, which hands it back through OnAnswer.
//
// Rows carry a key (increasing with each row added) that the answers
// name; a new query starts a generation, and answers of an older one are
// dropped.
//
// User-interface thread only (but the worker, which only looks up and
// posts). The pane stops the list before its widgets go.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CAddressWorker.h"
#include "client/track/core/TrackRules.h"
#include "platform/ui/PostedEvent.h"

#include <cstdint>
#include <string>

class CTrackPointTexts;
class CVDvsDevice;
class CXListCtrl;
class IAddressMap;
class QObject;
struct _IDNTrackPoint;

// An address found for a row of the point list, posted to the pane.
struct TrackAddress {
    uint64_t generation = 0;
    int key = 0;
    std::string address;
};

class CTrackPointList {
public:
    // list, texts: kept, not owned; they outlive the list. addressMap: the
    // client's address map (kept, not owned; null: source 2 writes no
    // address). Answers are posted to window.
    CTrackPointList(CXListCtrl* list, const CTrackPointTexts& texts, IAddressMap* addressMap,
                    CPostTarget<TrackAddress> window);

    // A new query: the lookups of the rows before are of no use any more.
    void StartQuery();
    // Inserts the point's row at the top; number is shown in column 0.
    void AddRow(CVDvsDevice* device, const _IDNTrackPoint& point, int number);
    // A posted answer: fills its row's address.
    void OnAnswer(const TrackAddress& found);
    // Lookups asked and not yet answered or dropped.
    size_t PendingLookups() { return m_address.Outstanding(); }
    // Waits for a running lookup; nothing is posted after it returns.
    void Stop() { m_address.Stop(); }

private:
    void SetUpAddressWorker();
    void AskAddress(int key, const SYSTEMTIME& time, const std::string& lng, const std::string& lat);
    int RowOfKey(int key) const;

    CXListCtrl* m_list;
    const CTrackPointTexts& m_texts;
    IAddressMap* m_addressMap;
    CPostTarget<TrackAddress> m_window;
    AddressLookupState m_lookup;
    int m_nextRowKey = 1;
    uint64_t m_addressGeneration = 1;
    int m_addressSetup[2] = {-1, -1}; // source and GPS fix of the worker's lookup
    // Declared last: it stops before the rest goes.
    CAddressWorker m_address;
};
