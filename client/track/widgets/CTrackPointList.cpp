#include "client/track/widgets/CTrackPointList.h"

#include "client/controls/CXListCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/ClientHelpers.h"
#include "client/core/CurrentFormatSettings.h"
#include "client/core/LangTexts.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"
#include "client/services/IAddressMap.h"
#include "client/track/widgets/CTrackPointTexts.h"

#include <QTreeWidgetItem>

#include <algorithm>
#include <ctime>
#include <utility>

namespace {

// The item data of column 0 that holds a row's key.
constexpr int kRowKeyRole = Qt::UserRole + 17;

QString RowText(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

CTrackPointList::CTrackPointList(CXListCtrl* list, const CTrackPointTexts& texts, IAddressMap* addressMap,
                                 CPostTarget<TrackAddress> window)
    : m_list(list), m_texts(texts), m_addressMap(addressMap), m_window(window)
{
}

void CTrackPointList::StartQuery()
{
    m_lookup = AddressLookupState{};
    m_address.Cancel();
    ++m_addressGeneration;
}

void CTrackPointList::AddRow(CVDvsDevice* device, const _IDNTrackPoint& point, int number)
{
    const _IDNGpsStatus& status = point.alarm.gps;
    m_list->InsertItem(0, QString());
    std::string speed = FormatGpsSpeedUnit(status, theApp.GetSpeedUnit());
    std::string statusText = GetDevStatusText(status, CurrentFormatSettings());
    std::string alarm;
    const int alarmMode = m_texts.AlarmMode();
    if (alarmMode == 1 || (alarmMode == 2 && point.value == kTrackKindReport)) {
        if (GetPointClass(status, m_texts.TextConfig()) == kPointParking)
            alarm = FormatLangText(39634, "%d", static_cast<int>(status.duration));
    } else if (m_texts.ShowsAsAlarm(point)) {
        if (point.alarm.alarmType == 11 || point.alarm.alarmType == 61)
            speed = FormatSpeedFloat(TrackAlarmParam(point) / 100.0, theApp.GetSpeedUnit());
        std::string title, description;
        m_texts.AlarmTexts(point, device, &title, &description);
        alarm = title;
        statusText = description;
    }
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    std::string lng, lat;
    FormatGpsLngLat(status, &lng, &lat);
    m_list->SetItemText(0, 0, QString::number(number));
    m_list->SetItemText(0, 1, RowText(GetGpsDirectionText(status)));
    m_list->SetItemText(0, 2, RowText(FormatSystemTime(time)));
    m_list->SetItemText(0, 3, RowText(speed));
    m_list->SetItemText(0, 4, RowText(FormatGpsMileage(status, theApp.GetSpeedUnit())));
    m_list->SetItemText(0, 5, RowText(lng));
    m_list->SetItemText(0, 6, RowText(lat));
    const int key = m_nextRowKey++;
    if (QTreeWidgetItem* item = m_list->topLevelItem(0))
        item->setData(0, kRowKeyRole, key);
    if (theUIConfig.UI_ParseAddress_GpsTrackOpen)
        AskAddress(key, time, lng, lat);
    m_list->SetItemText(0, 8, RowText(alarm));
    m_list->SetItemText(0, 9, RowText(statusText));
}

// The worker answers in row order, so a row between lookups gets the
// address of the lookup before it.
void CTrackPointList::AskAddress(int key, const SYSTEMTIME& time, const std::string& lng, const std::string& lat)
{
    struct tm local {};
    local.tm_year = time.wYear - 1900, local.tm_mon = time.wMonth - 1, local.tm_mday = time.wDay;
    local.tm_hour = time.wHour, local.tm_min = time.wMinute, local.tm_sec = time.wSecond, local.tm_isdst = -1;
    const int64_t t = static_cast<int64_t>(mktime(&local));
    AddressLookupConfig config{theUIConfig.UI_ParseAddress_GpsTrackType, theUIConfig.UI_ParseAddress_GpsTrackJGTime,
                               theUIConfig.UI_ParseAddress_GpsTrackJGDistense};
    SetUpAddressWorker();
    if (!AddressLookupTriggers(&m_lookup, config, t, lng, lat)) {
        if (theUIConfig.UI_ParseAddress_GpsTrackJGMiddle == 0)
            m_address.AskLast(m_addressGeneration, key);
    } else {
        m_address.Ask(m_addressGeneration, key, TextToDouble(lng), TextToDouble(lat));
    }
}

// The lookups go to one worker of the list, which asks the source the
// settings name (the map viewer's two web services, each call bounded by
// the viewer's time-out, or the client's address map) and posts each
// address found; a failed lookup leaves the cell empty. The worker is set
// up again only when the source changes.
void CTrackPointList::SetUpAddressWorker()
{
    const int setup[2] = {theUIConfig.UI_ParseAddress_Type, theApp.GetGpsFix()};
    if (std::equal(setup, setup + 2, m_addressSetup))
        return;
    std::copy(setup, setup + 2, m_addressSetup);
    CAddressWorker::Lookup addressMap;
    if (m_addressMap)
        addressMap = [map = m_addressMap](double lng, double lat, std::string* address) {
            *address = map->AddressAt(lng, lat);
            return true;
        };
    m_address.SetLookup(CAddressWorker::LookupOfType(setup[0], setup[1], std::move(addressMap)),
                        [window = m_window](uint64_t generation, int key, std::string address) {
                            window.Post(TrackAddress{generation, key, std::move(address)});
                        });
}

void CTrackPointList::OnAnswer(const TrackAddress& found)
{
    if (found.generation != m_addressGeneration)
        return;
    const int row = RowOfKey(found.key);
    if (row < 0)
        return;
    m_list->SetItemText(row, 7, RowText(found.address));
    m_lookup.lastAddress = found.address;
}

// Rows are added at the top, so the keys fall from the first row down; a
// list in another order is searched through.
int CTrackPointList::RowOfKey(int key) const
{
    auto keyAt = [this](int row) { return m_list->topLevelItem(row)->data(0, kRowKeyRole).toInt(); };
    int low = 0, high = m_list->topLevelItemCount() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int found = keyAt(middle);
        if (found == key)
            return middle;
        if (found > key)
            low = middle + 1;
        else
            high = middle - 1;
    }
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (keyAt(row) == key)
            return row;
    return -1;
}
