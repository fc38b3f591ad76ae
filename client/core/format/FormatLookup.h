// What the texts look up beyond the record they describe: a device's names,
// a student and a map mark. The texts take the look-up as an argument, so
// this folder sits below the device model; the device model answers it
// (CModelFormatLookup in client/model) and NoFormatLookup() finds nothing.
//
// User-interface thread, as the device model it reads.
#pragma once

#include <string>

// The fields of one device the texts show, UTF-8. An empty channel or input
// name means the device gave it none.
struct FormatDevice {
    static constexpr int kChannels = 16;
    static constexpr int kInputs = 8;

    int id = 0;
    std::string idno;
    std::string name;
    std::string driver;
    std::string phone;
    std::string channelNames[kChannels];
    std::string inputNames[kInputs];

    // The name of channel (0-based) or input (0-based); empty out of range.
    std::string ChannelName(int channel) const;
    std::string InputName(int input) const;
};

// A driving-school student's four texts as the server lists them (the
// student number first), UTF-8.
struct FormatStudent {
    std::string texts[4];
};

class IFormatLookup {
public:
    virtual ~IFormatLookup() = default;
    // False, device untouched, when no device has the id or number.
    virtual bool FindDevice(int deviceId, FormatDevice* device) const = 0;
    virtual bool FindDeviceByIdno(const std::string& idno, FormatDevice* device) const = 0;
    // False, student untouched, when no student has the number.
    virtual bool FindStudent(int number, FormatStudent* student) const = 0;
    // The mark's name; "(ID:<id>)" when the mark is unknown or unnamed.
    virtual std::string GetMarkText(int markId) const = 0;
};

// The look-up that finds no device and no student, and names every mark by
// its id.
const IFormatLookup& NoFormatLookup();
