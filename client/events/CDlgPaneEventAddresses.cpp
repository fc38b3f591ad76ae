// The monitoring list's address column (timer 238): the rows in view are
// served first, those still without an address before those whose vehicle
// moved on; then, at a slower pace, the rest of the list from the address
// cursor on. A position within a few metres of one already answered takes
// the address kept in the shared cache without asking the source, and a
// row is asked again only when its vehicle left the position it was asked
// for. The address manager asks one position at a time.
#include "base/TickClock.h"
#include "base/Utf16.h"
#include "client/controls/CXListCtrl.h"
#include "client/events/CDlgPaneEvent.h"
#include "client/events/EventPaneHelpers.h"
#include "client/model/CAddressCache.h"
#include "client/model/CMgrParseAddress.h"

#include <QModelIndex>

using eventpane::Q;

namespace {

// Rows out of view are asked at most this often, so a list of hundreds of
// moving vehicles does not keep the source busy at the pace of the rows in
// view.
constexpr uint64_t kBackgroundAskMs = 300;

} // namespace

bool CDlgPaneEvent::AddressMoved(const MonitorEntry& entry, const _IDNGpsStatus& status)
{
    if (!entry.addressAsked)
        return true;
    // A record without a position shows the last valid one, whose address
    // was asked for.
    if ((status.status1 & 1u) == 0)
        return false;
    const double metres = CAddressCache::DistanceMetres(status.longitude / 1e6, status.latitude / 1e6,
                                                        entry.addressLongitude / 1e6, entry.addressLatitude / 1e6);
    return metres > CAddressCache::kNearMetres;
}

bool CDlgPaneEvent::TakeMonitorAddress(int row, bool onlyEmpty, bool mayAsk)
{
    MonitorEntry* entry = Entry(row);
    if (!entry || entry->addressDone)
        return false;
    if (onlyEmpty && !m_monitor->GetItemText(row, m_monCol.address).isEmpty())
        return false;
    WriteMonitorCells(row, entry);
    const std::string longitude = m_monitor->GetItemText(row, m_monCol.longitude).toStdString();
    const std::string latitude = m_monitor->GetItemText(row, m_monCol.latitude).toStdString();
    if (longitude.empty() || latitude.empty())
        return false;
    std::string address;
    const bool cached = m_model.addresses.FindCached(longitude, latitude, &address);
    if (!cached && (!mayAsk || m_model.addresses.Request(entry->deviceId, longitude, latitude) == 0))
        return false;
    // The cells show the last valid position (or the newest one, which is
    // the same).
    entry->addressDone = true;
    entry->addressAsked = true;
    entry->addressLongitude = entry->lastValid.longitude;
    entry->addressLatitude = entry->lastValid.latitude;
    if (cached)
        m_monitor->SetItemText(row, m_monCol.address, Q(address));
    return !cached;
}

void CDlgPaneEvent::AddressTick()
{
    if (!m_monitor || !m_monitor->isVisible() || m_monCol.address < 0)
        return;
    const int count = m_monitor->GetItemCount();
    if (count == 0 || m_addressCursor >= count)
        m_addressCursor = 0;
    if (count == 0)
        return;
    // The rows in view: every one takes a kept address; the first that
    // needs the source is asked, when the manager is free.
    bool asked = false;
    const QRect view = m_monitor->viewport()->rect();
    const QModelIndex first = m_monitor->indexAt(view.topLeft());
    if (first.isValid()) {
        const QModelIndex last = m_monitor->indexAt(QPoint(view.left(), view.bottom()));
        const int end = last.isValid() ? last.row() : count - 1;
        for (bool onlyEmpty : {true, false})
            for (int row = first.row(); row <= end; ++row)
                asked = TakeMonitorAddress(row, onlyEmpty, !asked) || asked;
    }
    if (asked || m_model.addresses.IsBusy())
        return;
    const uint64_t now = GetTickCount64();
    if (m_lastBackgroundAsk != 0 && now - m_lastBackgroundAsk < kBackgroundAskMs)
        return;
    // The rest, from the cursor round the list: rows with a kept address
    // take it on the way, up to the first one that is asked.
    for (int i = 0; i < count; ++i) {
        const int row = (m_addressCursor + i) % count;
        if (TakeMonitorAddress(row, false, true)) {
            m_lastBackgroundAsk = now;
            return;
        }
    }
}

void CDlgPaneEvent::OnAddressParsed(const _tagParsedAddress& parsed)
{
    const int row = MonitorRowOf(parsed.requestId);
    if (row < 0) {
        m_addressCursor = 0;
        return;
    }
    if (parsed.found == 1 && m_monCol.address >= 0)
        m_monitor->SetItemText(row, m_monCol.address, Q(ReadUtf16LEField(parsed.address, sizeof parsed.address / 2)));
    m_addressCursor = row + 1 >= m_monitor->GetItemCount() ? 0 : row + 1;
}
