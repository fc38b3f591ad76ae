#include "client/session/CMonitorAddresses.h"

#include "base/TickClock.h"
#include "base/Utf16.h"
#include "client/model/CAddressCache.h"
#include "client/model/CMgrParseAddress.h"
#include "client/session/CMonitorList.h"

bool MonitorAddressState::Moved(const _IDNGpsStatus& status) const
{
    if (!asked)
        return true;
    // A record without a position shows the last valid one, whose address
    // was asked for.
    if ((status.status1 & 1u) == 0)
        return false;
    const double metres =
        CAddressCache::DistanceMetres(status.longitude / 1e6, status.latitude / 1e6, longitude / 1e6, latitude / 1e6);
    return metres > CAddressCache::kNearMetres;
}

bool CMonitorAddresses::Take(int index, bool onlyEmpty, bool mayAsk)
{
    MonitorRow* row = m_list.Row(index);
    if (!row || row->address.done)
        return false;
    if (onlyEmpty && !row->cells.address.empty())
        return false;
    m_list.WriteCells(index);
    const std::string longitude = row->cells.longitude;
    const std::string latitude = row->cells.latitude;
    if (longitude.empty() || latitude.empty())
        return false;
    std::string address;
    const bool cached = m_parser.FindCached(longitude, latitude, &address);
    if (!cached && (!mayAsk || m_parser.Request(row->deviceId, longitude, latitude) == 0))
        return false;
    // The cells show the last valid position (or the newest one, which is
    // the same).
    row->address.done = true;
    row->address.asked = true;
    row->address.longitude = row->lastValid.longitude;
    row->address.latitude = row->lastValid.latitude;
    if (cached)
        m_list.SetAddress(index, address);
    return !cached;
}

void CMonitorAddresses::Tick(int firstInView, int lastInView)
{
    const int count = m_list.Count();
    if (count == 0 || m_cursor >= count)
        m_cursor = 0;
    if (count == 0)
        return;
    // The rows in view: every one takes a kept address; the first that
    // needs the source is asked, when the manager is free.
    bool asked = false;
    if (firstInView >= 0) {
        for (bool onlyEmpty : {true, false})
            for (int index = firstInView; index <= lastInView && index < count; ++index)
                asked = Take(index, onlyEmpty, !asked) || asked;
    }
    if (asked || m_parser.IsBusy())
        return;
    const uint64_t now = GetTickCount64();
    if (m_lastBackgroundAsk && now - *m_lastBackgroundAsk < kBackgroundAskMs)
        return;
    // The rest, from the cursor round the list: rows with a kept address
    // take it on the way, up to the first one that is asked.
    for (int i = 0; i < count; ++i) {
        const int index = (m_cursor + i) % count;
        if (Take(index, false, true)) {
            m_lastBackgroundAsk = now;
            return;
        }
    }
}

void CMonitorAddresses::OnParsed(const _tagParsedAddress& parsed)
{
    const int index = m_list.IndexOf(parsed.requestId);
    if (index < 0) {
        m_cursor = 0;
        return;
    }
    if (parsed.found == 1)
        m_list.SetAddress(index, ReadUtf16LEField(parsed.address, sizeof parsed.address / 2));
    m_cursor = index + 1 >= m_list.Count() ? 0 : index + 1;
}
