// The cells' channel groups, read from the channel-group manager: a group's
// channels whose device is known and online, in the group's order, and the
// number of all its entries.
//
// The manager has no lock and lives on the user-interface thread; so does
// every question the cells ask. Asked from another thread, the source
// answers that no group exists rather than read the manager unguarded.
#pragma once

#include "client/video/IChannelGroupSource.h"

class CMgrChannelGroup;

class CChannelGroupSource : public IChannelGroupSource {
public:
    // groups: kept, not owned; it outlives the source.
    explicit CChannelGroupSource(CMgrChannelGroup& groups) : m_groups(groups) {}

    bool GetGroupChannels(const std::string& name, std::vector<_tagPollEntry>* videoChannels, int* entryCount) override;

private:
    CMgrChannelGroup& m_groups;
};
