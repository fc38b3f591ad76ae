/*
 * Fills and empties the list of broadcast devices and tells the broadcast object of additions and
 * of removals asked for. Adding, by call or by drop, goes through AddDevices: Prepare has to
 * agree, then the scope's device ids are collected and handled one by one. Each row carries its
 * device id as row data, which removing and refreshing read back.
 */
#include "client/voice/widgets/CDlgPaneBcast.h"

#include "client/controls/CWaitCursor.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/DevDragData.h"
#include "client/voice/widgets/IVoicePaneOwner.h"

#include <QAction>
#include <QMenu>

CDlgPaneBcast::CDlgPaneBcast(const CClientModel& model, const CVoiceSessions& voice, IVoicePaneOwner* owner,
                             QWidget* parent)
    : CDlgPaneVoice(model, voice, owner, 1112, {{26013, 50}, {26014, 90}, {26015, 70}}, parent)
{
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows come whole and are found again by their device ids: the list
    // sorts on a title's click. (The talk-back and listening panes write
    // their one session's status into their first row and do not sort.)
    m_list->SetSortable(true);
}

CDlgPaneBcast::~CDlgPaneBcast()
{
    CVoiceBroadcast& broadcast = m_voice.broadcast;
    if (broadcast.HasMany())
        broadcast.StopAll();
}

// The owner is asked every time, but the notify window is set and the broadcast prepared only
// while the list is empty. False means that nothing may be added.
bool CDlgPaneBcast::Prepare()
{
    if (m_owner && !m_owner->PrepareSwitch(VoiceKind::Broadcast))
        return false;
    if (m_list->GetItemCount() == 0) {
        CWaitCursor wait;
        CVoiceBroadcast& broadcast = m_voice.broadcast;
        broadcast.SetNotify(this);
        if (broadcast.Prepare() != 0) {
            ShowLangMessage(26002, this);
            return false;
        }
    }
    return true;
}

// A device already listed keeps its one row, so adding a group and then one of its devices does
// not list that device twice.
void CDlgPaneBcast::AppendRow(CVDvsDevice* device)
{
    if (FindRow(device->GetId()) >= 0)
        return;
    const int row = m_list->InsertItem(m_list->GetItemCount(), QString::fromStdString(device->GetName()));
    m_list->SetItemText(row, 2, GroupName(device));
    m_list->SetRowData(row, device->GetId());
}

void CDlgPaneBcast::AddDevice(int deviceId)
{
    AddDevices(3, deviceId);
}

void CDlgPaneBcast::AddDevices(int scope, int id)
{
    if (!Prepare())
        return;
    CWaitCursor wait;
    CVoiceBroadcast& broadcast = m_voice.broadcast;
    for (int deviceId : CollectDevices(&m_model.devices, scope, id)) {
        CVDvsDevice* device = FindDevice(deviceId);
        // Contains only skips what the broadcast itself holds; a device it did not keep is caught
        // by the search in AppendRow.
        if (!device || broadcast.Contains(deviceId))
            continue;
        broadcast.AddDevice(deviceId, 0);
        AppendRow(device);
    }
    if (broadcast.GetCount() == 0)
        broadcast.StopAll();
}

void CDlgPaneBcast::RemoveDevice(int deviceId)
{
    const int row = FindRow(deviceId);
    if (row < 0)
        return;
    CVoiceBroadcast& broadcast = m_voice.broadcast;
    broadcast.RemoveDevice(deviceId, 0);
    m_list->DeleteItem(row);
    if (broadcast.GetCount() == 0)
        broadcast.StopAll();
}

void CDlgPaneBcast::RemoveSelected()
{
    CVoiceBroadcast& broadcast = m_voice.broadcast;
    // From the last row up, because deleting a row moves those below it. With rows 1 and 3
    // selected, 3 goes first and 1 keeps its index.
    for (int row = m_list->GetItemCount() - 1; row >= 0; --row) {
        if (!m_list->topLevelItem(row)->isSelected())
            continue;
        // The id is read from the row, so this comes before the delete.
        broadcast.RemoveDevice(m_list->GetRowData(row), 0);
        m_list->DeleteItem(row);
    }
    if (broadcast.GetCount() == 0)
        broadcast.StopAll();
}

void CDlgPaneBcast::Clear()
{
    CWaitCursor wait;
    m_voice.broadcast.StopAll();
    m_list->DeleteAllItems();
}

void CDlgPaneBcast::RefreshGroupNames()
{
    // Upwards here too, as rows of devices no longer in the model are deleted on the way.
    for (int row = m_list->GetItemCount() - 1; row >= 0; --row) {
        CVDvsDevice* device = FindDevice(m_list->GetRowData(row));
        if (!device)
            m_list->DeleteItem(row);
        else
            m_list->SetItemText(row, 2, GroupName(device));
    }
}

void CDlgPaneBcast::StopSound()
{
    CVoiceBroadcast& broadcast = m_voice.broadcast;
    if (broadcast.GetCount() > 0)
        broadcast.StopSound();
}

void CDlgPaneBcast::FillMenu(QMenu* menu)
{
    // Removing is offered only with a selection; clearing is offered even for an empty list.
    if (!m_list->selectedItems().isEmpty()) {
        QAction* remove = menu->addAction(LangText(26009));
        remove->setData(32854);
        connect(remove, &QAction::triggered, this, [this] { RemoveSelected(); });
    }
    QAction* clear = menu->addAction(LangText(26010));
    clear->setData(32853);
    connect(clear, &QAction::triggered, this, [this] { Clear(); });
}
