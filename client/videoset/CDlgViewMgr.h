// The polling setup window of a preview cell: the cell (1 to 16), the
// cell's polling list (number, device, channel, seconds; only the seconds
// are edited, 15 to 300), a device tree of channels to add from, the
// duration of a new entry and the preview stream type. Entries would come
// from and go to the cell's polling player; no cell hands its player to
// this window, so the list stays empty and the window stores nothing.
// User-interface thread only.
#pragma once

#include "client/model/CClientModel.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/ICommandDialog.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class CEditList;
class CPVPolling;
class CQtDevTreeView;
class QComboBox;
class QSpinBox;
class QTreeWidget;

class CDlgViewMgr : public QDialog {
public:
    static constexpr int kCellCount = 16;
    static constexpr int kMinDuration = 15;
    static constexpr int kMaxDuration = 300;

    // Opens on cell (0-based; out of range: the first). model: kept, not
    // owned; it outlives the window.
    CDlgViewMgr(const CClientModel& model, int cell, QWidget* parent = nullptr);
    ~CDlgViewMgr() override;

    int GetCell() const { return m_cell; }
    QComboBox* CellList() const { return m_cells; }
    CEditList* PollList() const { return m_list; }
    QTreeWidget* Tree() const { return m_tree; }
    QSpinBox* Duration() const { return m_duration; }
    QComboBox* PreviewType() const { return m_type; }

    void OnSelChangeCell();
    void OnAdd();
    void OnRemove();
    void OnUp();
    void OnDown();

private:
    void MoveSelected(int step);
    bool AcceptsDuration(const QString& text, int* seconds) const;

    QComboBox* m_cells;
    CEditList* m_list;
    QTreeWidget* m_tree;
    QSpinBox* m_duration;
    QComboBox* m_type;
    CClientModel m_model;
    std::unique_ptr<CQtDevTreeView> m_view;
    CVMgrDevice m_copy;
    int m_cell = 0;
    // The chosen cell's polling player; no cell hands one over.
    CPVPolling* m_player = nullptr;
};

// The main window's view manager (CZuqClientDlg::ShowViewManager): the
// window, modal, on the given cell.
class CViewManagerService : public IPagedDialog {
public:
    // model: kept, not owned; it outlives the service.
    explicit CViewManagerService(const CClientModel& model) : m_model(model) {}
    void Run(QWidget* parent, int cell) override;

private:
    CClientModel m_model;
};
