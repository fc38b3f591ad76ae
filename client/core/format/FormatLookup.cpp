/*
 * Guards name access by index and supplies a stateless look-up for callers without a device model.
 */
#include "client/core/format/FormatLookup.h"

#include "common/CommonHelpers.h"

namespace {

class CNoFormatLookup : public IFormatLookup {
public:
    bool FindDevice(int, FormatDevice*) const override { return false; }
    bool FindDeviceByIdno(const std::string&, FormatDevice*) const override { return false; }
    bool FindStudent(int, FormatStudent*) const override { return false; }
    std::string GetMarkText(int markId) const override { return FormatText("(ID:%d)", markId); }
};

} // namespace

std::string FormatDevice::ChannelName(int channel) const
{
    // Index -1 or 16 yields an empty string, so a record's unchecked number never reads past the
    // array.
    return channel >= 0 && channel < kChannels ? channelNames[channel] : std::string();
}

std::string FormatDevice::InputName(int input) const
{
    return input >= 0 && input < kInputs ? inputNames[input] : std::string();
}

const IFormatLookup& NoFormatLookup()
{
    // Built on the first call; all callers share the one object.
    static const CNoFormatLookup lookup;
    return lookup;
}
