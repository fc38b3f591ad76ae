#include "client/treepane/CDevInfoUpdate.h"

#include "client/devtree/CDevItemIndex.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/model/CMgrChannelGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVideoRecord.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/CMainServices.h"
#include "client/treepane/CDevTreeMenu.h"

#include <QTreeWidgetItem>

#include <algorithm>
#include <string>
#include <vector>

void CDevInfoUpdate::Apply(const _IDNAlarmExtInfo& block, int oldChannelCount)
{
    CVDvsDevice* device = m_model.devices.FindDeviceByIdnoField(block.idNo, sizeof(block.idNo));
    QTreeWidgetItem* item = device ? m_index.Find(device->GetId()) : nullptr;
    if (!item)
        return;
    const int deviceId = device->GetId();
    m_view.SetItemText(item, FieldText(block.deviceName, sizeof(block.deviceName)));
    // Renamed: its group's next sort reads the names again.
    m_view.ForgetSortPlace(item);
    const int newCount = std::min<int>(block.channelCount, 16);
    const int keep = std::min(newCount, oldChannelCount);
    CMgrChannelGroup& groups = m_model.channelGroups;
    IPreviewPane* preview = m_services.preview;
    bool groupsChanged = false;
    // Channel items not built yet are built later from the model, which
    // has the new names and count already; the cells and groups are told
    // of every channel then, since the names they showed are gone.
    const bool built = !m_view.HasDeferredChildren(item);
    const int shown = built ? item->childCount() : oldChannelCount;
    for (int i = 0; i < keep && i < shown; ++i) {
        const std::string name = FieldText(block.channelNames[i], sizeof(block.channelNames[i]));
        if (built) {
            QTreeWidgetItem* channel = item->child(i);
            if (m_view.GetItemText(channel) == name)
                continue;
            m_view.SetItemText(channel, name);
        }
        if (newCount >= oldChannelCount) {
            for (int page = 0; page < 4; ++page) {
                if (IPreviewPage* view = preview->GetPage(page))
                    view->RefreshChannelTitle(deviceId, i);
            }
            // Groups that show the channel show its new name.
            for (const _tagChannelGroup& group : groups.Groups()) {
                if (group.Contains(deviceId, i)) {
                    preview->StopEmptyGroupPolling();
                    groupsChanged = true;
                }
            }
        }
    }
    if (newCount > oldChannelCount) {
        for (int i = oldChannelCount; built && i < newCount; ++i)
            m_view.InsertItem(item, FieldText(block.channelNames[i], sizeof(block.channelNames[i])), 7, i);
    } else {
        // The surplus channels stop playing, recording and being listened
        // to, leave the tree and every channel group.
        for (int i = shown - 1; i >= newCount; --i) {
            preview->StopChannelAll(deviceId, i);
            m_menu.CloseChannelEverywhere(device, i);
            m_model.records.StopRecord(deviceId, i, 0);
            m_model.records.StopRecord(deviceId, i, 1);
            if (built)
                delete item->takeChild(i);
            std::vector<std::string> names;
            for (const _tagChannelGroup& group : groups.Groups()) {
                if (group.Contains(deviceId, i))
                    names.push_back(group.GetName());
            }
            for (const std::string& name : names) {
                preview->OnGroupChannelRemoved(groups.IndexOfChannel(name, deviceId, i), name);
                groups.RemoveChannel(name, deviceId, i);
                preview->StopEmptyGroupPolling();
                groupsChanged = true;
            }
        }
    }
    if (groupsChanged)
        groups.NotifyChanged();
}
