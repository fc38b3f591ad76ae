// What the statistics windows share: the picker's target, the page-button
// helpers, the rule that shows a vehicle selection, the list columns and
// rows, and a scoped device-model copy.
//
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CVMgrDevice.h"
#include "client/statistics/core/ConditionRows.h"
#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderId.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A query's state posted from the library's thread to its page (type 1
// failed with the code, 3 ended).
struct StatQueryState {
    int type = 0;
    int code = 0;
};

class CXListCtrl;
class QDate;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTime;
class QWidget;

inline QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}
QString LangQ(int id);

inline VADERID_SYSTEMTIME ToVaderTime(const SYSTEMTIME& t)
{
    return {t.wYear, t.wMonth, 0, t.wDay, t.wHour, t.wMinute, t.wSecond, 0};
}
// The date and time of two pickers as one time (no weekday, no millisecond).
SYSTEMTIME MakeStatTime(const QDate& date, const QTime& time);

// Escape, Return and Enter: the statistics' pages swallow them, so a key
// never closes or runs what holds them.
bool IsStatSwallowedKey(const QKeyEvent* event);
// The message of a query the library refused or ended with the code.
void ShowQueryFailure(QWidget* parent, int code);

// A page whose chosen identity numbers the device picker replaces.
class IStatIdnoTarget {
public:
    virtual ~IStatIdnoTarget() = default;
    virtual void SetDeviceIdnos(const std::vector<std::string>& idnos) = 0;
};

// The buttons of a paged statistic.
struct StatPageButtons {
    QPushButton* next = nullptr;
    QPushButton* previous = nullptr;
    QPushButton* exportList = nullptr;
    QLabel* pageText = nullptr;
};
void EnablePageButtons(const StatPageButtons& buttons, bool enable);
void ShowPageButtons(const StatPageButtons& buttons, bool show);
// The previous and next buttons after a query stopped, as
// PageButtonsAfterStop gives them (failed: it ended with an error).
void SetPageButtonsAfterStop(const StatPageButtons& buttons, bool failed, bool paging, bool lastMoveNext, int page,
                             int rows, int pageSize);
// The size of a page's buttons: their own, at least 90 x 26.
QSize StatButtonSize(QPushButton* button);
// A paged list's layout: next, previous and export along the bottom, 5
// pixels apart and above the bottom edge, the page text taking the rest of
// that row, the list from listTop down to 5 pixels above the row.
void LayoutPagedList(QWidget* page, const StatPageButtons& buttons, QWidget* list, int listTop);

// The vehicle box of a page: it shows the choice of the Vehicle button and
// takes no typing; it looks so (the window's colour) and keeps no focus.
void MakeVehicleBox(QLineEdit* box);

// The selection shown in the label and box: kind 0 all devices, 1 the
// group's name, 2 the device's name (else the first chosen id-no, and the
// stored id becomes 0). Returns the id to store.
int ShowVehicleSelection(CVMgrDevice* model, QLabel* label, QLineEdit* box, int kind, int id,
                         const std::vector<std::string>& idnos);

// The visible columns, then the two hidden data and state columns.
void InitStatColumns(CXListCtrl* list, const std::vector<StatColumn>& columns);
// Appends a row with the texts; returns its index.
// Columns narrower than a row's text grow to show it.
int AddStatRow(CXListCtrl* list, const std::vector<std::string>& texts);
// The same with the row's data.
int AddStatRow(CXListCtrl* list, const std::vector<std::string>& texts, int rowData);
// Inserts a row with the texts at index row; returns its index.
int InsertStatRow(CXListCtrl* list, int row, const std::vector<std::string>& texts);
// The last visible column widened to fill the list (at least 100 pixels).
void FillLastColumn(CXListCtrl* list, int visibleColumns);

// A page's own copy of the device model, taken when the page first matches
// a row to a device and let go of when the page is hidden with no query
// running. A page that is never used holds no copy: with tens of thousands
// of devices each copy is tens of megabytes and tens of milliseconds.
class StatDeviceCopy {
public:
    // live: the device model copied; it outlives this.
    explicit StatDeviceCopy(CVMgrDevice& live) : m_live(live) {}
    CVMgrDevice& Get();
    bool IsHeld() const { return m_copy != nullptr; }
    void Release() { m_copy.reset(); }

private:
    CVMgrDevice& m_live;
    std::unique_ptr<CVMgrDevice> m_copy;
};
