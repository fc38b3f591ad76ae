/*
 * Answers the cells' questions about a channel group by copying out of the manager, so no pointer
 * into it reaches the caller. Outputs are emptied before any test, so a refusal leaves them empty
 * and 0.
 */
#include "client/video/CChannelGroupSource.h"

#include "client/model/CMgrChannelGroup.h"

#include <QCoreApplication>
#include <QThread>

bool CChannelGroupSource::GetGroupChannels(const std::string& name, std::vector<_tagPollEntry>* videoChannels,
                                           int* entryCount)
{
    if (videoChannels)
        videoChannels->clear();
    if (entryCount)
        *entryCount = 0;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    const _tagChannelGroup* group = m_groups.FindGroup(name);
    if (!group)
        return false;
    if (videoChannels) {
        std::vector<_tagGroupChannel> online;
        group->GetOnlineChannels(&online);
        videoChannels->reserve(online.size());
        for (const _tagGroupChannel& entry : online)
            videoChannels->push_back({entry.deviceId, entry.channel});
    }
    // Counts offline entries too, so it can exceed the list's size.
    if (entryCount)
        *entryCount = group->GetCount();
    return true;
}
