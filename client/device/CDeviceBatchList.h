// The device list of the upload and upgrade dialogs: name (image 2 online or
// 3 offline), model, progress, state, and a hidden result
// column that holds "SUCCESS" once the device is done; the row's data is
// the device id. User-interface thread only.
#pragma once

#include <QTreeWidget>

class CVDvsDevice;

class CDeviceBatchList : public QTreeWidget {
public:
    enum Column { kName = 0, kModel, kProgress, kState, kResult };
    static constexpr const char* kSuccess = "SUCCESS";
    // "Progress": the progress column's heading, here and in the other
    // batch dialogs' lists.
    static constexpr int kProgressText = 91247;

    explicit CDeviceBatchList(QWidget* parent = nullptr);
    // The headings in the current language.
    void SetHeadings();
    bool Contains(int deviceId) const;
    void AddDeviceRow(const CVDvsDevice& device, const QString& state);
    int DeviceOfRow(int row) const;
    QTreeWidgetItem* Row(int row) const { return topLevelItem(row); }
    int RowCount() const { return topLevelItemCount(); }
    bool IsDone(int row) const;
    // Progress and state of every row not done; their outcomes forgotten.
    void ResetUnfinished(const QString& state);
    void RemoveSelectedRows();
    // A row's device refused the order: no progress, the code's text as the
    // state (an offline device's says so).
    void SetFailed(int row, int code);
    // A row whose device takes nothing of this kind: not counted in the
    // summary.
    void SetSkipped(int row, const QString& state);
    // Whether SetSkipped marked the row (since the last ResetUnfinished).
    bool IsSkipped(int row) const;
    // The end of a run: allDoneText when every counted row is done, else
    // someText with how many of how many are (%1, %2), or someOfflineText
    // with how many devices were offline besides (%3); onlyOfflineText
    // (the same markers) when every row not done was offline, so that no
    // sentence points to rows of others that do not exist.
    QString Summary(int allDoneText, int someText, int someOfflineText, int onlyOfflineText) const;

    static QString ModelText(int deviceType);
};

// Widens a device list's name column, never narrows it, so that text shows
// whole beside the row's small icon: a plate such as "粤B·00027" is wider
// than the column's starting width in some languages.
void WidenNameColumnFor(QTreeWidget* list, int column, const QString& text);
