// Stand-in for the application core until it lands: language texts, the
// two settings objects and the running-record pool, as far as the device
// model and the formatting functions read them.
#pragma once

#include "PendingRecords.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Supplies the language texts, settings and object pool that the model and formatting code need in
// order to run under test. The settings are ordinary globals, so a value set by one test stays for
// the next unless it is put back. The pool lends out objects it goes on owning, and its lock lets
// one thread take an object and another return it.
std::string GetLangText(int id);
// Tests install a table; an id without text gives "".
void SetLangTextTable(std::vector<std::pair<int, std::string>> table);

class CUIConfig {
public:
    int UI_DevTreeControl_TreeDeviceSortType = 0;
    int UI_DevTreeControl_TreeGroupSortType = 0;
    int UI_DevTreeControl_Expand = 0;
    std::string UI_DevTreeControl_DevTreeNoDispAlarmImage;
    int UI_StatisticControl_DevNetFlowStatistic = 0;
    int UI_ParseAddress_Type = 0;
    int UI_DispAAC_Status = 1;
    int UI_DispSDCard_1_Status = 1;
    int UI_DispSDCard_2_Status = 1;
    int UI_DispHardDisk_1_Status = 0;
    int UI_DispHardDisk_2_Status = 0;
    int UI_ShowDeviceTemplate = 1;
    int UI_ShowCarTemplate = 1;
    int UI_VehiStatusShowCurrentOIL = 0;
    int position_display_lastvaliddata = 0;
    std::vector<std::string> xieHuoNames;
    bool IsAlarmImageHidden(int index) const
    {
        const auto& s = UI_DevTreeControl_DevTreeNoDispAlarmImage;
        // The text holds one character per image index, and any character but 0 hides that image:
        // with 010, index 1 is hidden. A negative index or one past the end counts as shown.
        return index >= 0 && static_cast<size_t>(index) < s.size() && s[index] != '0';
    }
    std::string GetXieHuoName(int i) const
    {
        // Names are numbered from 1, so i = 1 reads the first entry; 0 or a number past the list
        // gives an empty text.
        return i >= 1 && static_cast<size_t>(i) <= xieHuoNames.size() ? xieHuoNames[i - 1] : std::string();
    }
};
extern CUIConfig theUIConfig;

class CZuqClientApp {
public:
    int GetSpeedUnit() const { return m_speedUnit; }
    void SetSpeedUnit(int unit) { m_speedUnit = unit; }
    int GetGpsFix() const { return m_gpsFix; }
    void SetGpsFix(int fix) { m_gpsFix = fix; }
    std::string FormatSpeed(int tenthsKmh) const;

private:
    int m_speedUnit = 0;
    int m_gpsFix = 1;
};
extern CZuqClientApp theApp;

template <class T>
class CObjPool {
public:
    T* GetObj()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_free.empty()) {
            // The limit counts the objects ever created, not those on loan, and 0 means no limit.
            // Callers have to expect null once the limit is reached and nothing is free.
            if (m_limit && m_all.size() >= m_limit)
                return nullptr;
            // A deque does not move its elements when it grows at the end, so pointers already
            // lent out stay valid.
            m_all.emplace_back();
            return &m_all.back();
        }
        // A reused object still holds what its last user left in it, so the taker has to fill it
        // anew.
        T* obj = m_free.front();
        m_free.erase(m_free.begin());
        return obj;
    }
    void PutObj(T* obj)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Returned objects go to the front, where GetObj takes from, so the last one returned is
        // lent out first. An object may be put back just once per loan, or two takers would share
        // it.
        m_free.insert(m_free.begin(), obj);
    }
    void SetLimitForTest(size_t limit) { m_limit = limit; }

private:
    std::mutex m_lock;
    std::deque<T> m_all;
    std::vector<T*> m_free;
    size_t m_limit = 0;
};
CObjPool<_IDNVehicleRunning>& GetVehicleRunningPool();
