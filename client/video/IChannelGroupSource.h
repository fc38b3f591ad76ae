// Where the video cells find the operator's channel groups: the channels a
// group polls and how many entries it holds. The channel-group manager
// implements it; until one is installed, no group exists.
//
// Any thread (the polling player asks from its worker only through
// StartGroup, on the user-interface thread).
#pragma once

#include <string>
#include <vector>

struct _tagPollEntry {
    int deviceId = 0;
    int channel = 0;
    bool operator==(const _tagPollEntry& other) const { return deviceId == other.deviceId && channel == other.channel; }
};

class IChannelGroupSource {
public:
    virtual ~IChannelGroupSource() = default;
    // False when no group of that name (UTF-8) exists. Otherwise the
    // group's channels whose device is known and online, in the group's
    // order, and the number of all its entries.
    virtual bool GetGroupChannels(const std::string& name, std::vector<_tagPollEntry>* videoChannels,
                                  int* entryCount) = 0;
};

// The source the cells ask; null (no groups) until one is installed.
void SetChannelGroupSource(IChannelGroupSource* source);
IChannelGroupSource* GetChannelGroupSource();
