// The device model's list view over a QTreeWidget used as a report list:
// one top-level row per device, its device id in a data role and its image
// number in another. User-interface thread only.
#pragma once

#include "client/model/CDevCtrl.h"

#include <QIcon>
#include <QVector>

class QTreeWidget;

class CQtDevListView : public IDevListView {
public:
    static constexpr int kImageRole = Qt::UserRole + 1;
    static constexpr int kDataRole = Qt::UserRole + 3;

    explicit CQtDevListView(QTreeWidget* list) : m_list(list) {}
    void SetImages(QVector<QIcon> images) { m_images = std::move(images); }
    // Appends a row for a device.
    void AddRow(const std::string& text, int deviceId, int image);
    int GetRowImage(int row) const;

    int GetRowCount() const override;
    intptr_t GetRowData(int row) const override;
    void SetRowImage(int row, int image) override;
    void DeleteRow(int row) override;

private:
    QTreeWidget* m_list;
    QVector<QIcon> m_images;
};
