/*
 * Turns packed fields of device records into display text and turns names sent by a server into
 * local file and folder names. A field is read at its byte offset, masked or shifted, scaled to
 * kilometres or degrees, and then printed; speeds and distances are converted to miles on the way
 * when the caller's unit asks for it. Nothing is kept between calls, and device names come from
 * the look-up passed in. MakeCaptureFolder creates folders on disk and GetFileSizeByPath reads a
 * file's length; the rest only compute texts and numbers.
 */
#include "client/core/format/TextFormat.h"

#include "base/AppFolders.h"
#include "client/core/CObjPool.h"
#include "client/core/ClientHelpers.h"
#include "client/core/LangTexts.h"
#include "common/CommonHelpers.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

uint32_t U32(const _IDNGpsStatus& status, size_t offset)
{
    return rec::Get<uint32_t>(&status, offset);
}

bool IsMiles(int speedUnit)
{
    return speedUnit == 1;
}

// "%0.2f %s" of a kilometre-based value in the chosen unit.
std::string FormatUnit(double kmValue, const char* kmUnit, const char* mileUnit, int speedUnit)
{
    bool miles = IsMiles(speedUnit);
    // The division runs in double and only its result is narrowed, so 60.5 km/h becomes 37.594 and
    // prints as 37.59.
    float value = miles ? static_cast<float>(kmValue / kKmPerMile) : static_cast<float>(kmValue);
    return FormatText("%0.2f %s", static_cast<double>(value), miles ? mileUnit : kmUnit);
}

std::string ChannelLabel(const FormatDevice& device, int channel)
{
    // An index outside the device's channels also comes back empty, so channel 20 is labelled
    // "channel 21" instead of failing.
    std::string name = device.ChannelName(channel);
    // Counted from 1 in 64 bits: a record's channel at INT_MAX does not wrap.
    return name.empty() ? FormatText("%s %lld", "channel", static_cast<long long>(channel) + 1) : name;
}

} // namespace

// ---- Times ------------------------------------------------------------------------

void DecodeDevTime(SYSTEMTIME* out, const _IDNGpsStatus& status)
{
    DecodePackedTime(U32(status, rec::kGpsTime), out);
}

std::string FormatDateTime(const SYSTEMTIME& t)
{
    return FormatText("%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

std::string FormatHms(int seconds)
{
    // Hours are not wrapped at 24: 90061 seconds print as 25:01:01.
    return FormatText("%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

int TimeToSeconds(const SYSTEMTIME& t)
{
    return t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

// ---- Positions and directions --------------------------------------------------------

int FormatGpsLngLat(const _IDNGpsStatus& status, std::string* longitude, std::string* latitude)
{
    // Bit 0 of status word 1 marks a valid position. The coordinates are signed millionths of a
    // degree, so they are read as int32_t to keep west and south negative.
    if ((U32(status, rec::kGpsStatus1) & 1u) == 0)
        return 0;
    *longitude = FormatFixed6(rec::Get<int32_t>(&status, rec::kGpsLng) / 1000000.0);
    *latitude = FormatFixed6(rec::Get<int32_t>(&status, rec::kGpsLat) / 1000000.0);
    return 1;
}

int HeadingToSector(int degrees)
{
    // Adding 22 centres each 45-degree sector on its direction, and the mask folds the ninth
    // sector back onto the first. 22 gives 44 / 45 = 0, 23 gives 1, and 338 gives 360 / 45 = 8,
    // which becomes 0.
    return ((degrees + 22) / 45) & 7;
}

std::string GetDirectionText(int degrees)
{
    // The eight direction texts have consecutive ids in sector order, 20077 to 20084; 90 degrees
    // is sector 2 and takes 20079.
    return GetLangText(20077 + HeadingToSector(degrees));
}

std::string GetGpsDirectionText(const _IDNGpsStatus& status)
{
    if ((U32(status, rec::kGpsStatus1) & 1u) == 0)
        return GetLangText(20085);
    // The heading fills the top nine bits of status word 2, so the unsigned shift leaves just the
    // degrees.
    return GetDirectionText(static_cast<int>(U32(status, rec::kGpsStatus2) >> 23));
}

double DegToRad(double degrees)
{
    return degrees * 3.1415926 / 180;
}

double GetGeoDistance(double lat1, double lng1, double lat2, double lng2)
{
    double radLat1 = DegToRad(lat1);
    double radLat2 = DegToRad(lat2);
    double halfLat = sin((radLat1 - radLat2) / 2);
    double halfLng = sin((DegToRad(lng1) - DegToRad(lng2)) / 2);
    // The haversine term: the squared half-angle sines, with the longitude part shrunk by both
    // latitudes' cosines because meridians converge towards the poles.
    double a = halfLat * halfLat + cos(radLat1) * cos(radLat2) * halfLng * halfLng;
    // Twice the arcsine is the angle between the points in radians; times the earth's radius it is
    // kilometres.
    double distance = 2 * asin(sqrt(a)) * 6378.137;
    if (distance != 0)
        distance = round(distance * 10000) / 10000;
    return distance;
}

// ---- Speeds and distances ---------------------------------------------------------------

std::string FormatGpsSpeed(const _IDNGpsStatus& status, int speedUnit)
{
    // The speed takes the low 14 bits in tenths of km/h; the mask drops the other value packed
    // above it. The largest result, 16383, still fits int16_t without turning negative.
    return FormatSpeedInUnit(static_cast<int16_t>(U32(status, rec::kGpsSpeed) & 0x3FFF), speedUnit) + " " +
           (IsMiles(speedUnit) ? "mp/h" : "km/h");
}

float GetGpsSpeedValue(const _IDNGpsStatus& status, int speedUnit)
{
    double kmh = (U32(status, rec::kGpsSpeed) & 0x3FFF) / 10.0;
    return IsMiles(speedUnit) ? static_cast<float>(kmh / kKmPerMile) : static_cast<float>(kmh);
}

std::string FormatGpsSpeedUnit(const _IDNGpsStatus& status, int speedUnit)
{
    return FormatUnit((U32(status, rec::kGpsSpeed) & 0x3FFF) / 10.0, "km/h", "mp/h", speedUnit);
}

std::string FormatGpsMileage(const _IDNGpsStatus& status, int speedUnit)
{
    // The counter runs in thousandths of a kilometre: 12345 prints as 12.35 km or 7.67 mp.
    return FormatUnit(U32(status, rec::kGpsMileage) / 1000.0, "km", "mp", speedUnit);
}

std::string FormatDistance(double kilometres, int speedUnit)
{
    return FormatUnit(kilometres, "km", "mp", speedUnit);
}

std::string FormatSpeedFloat(double kmh, int speedUnit)
{
    return FormatUnit(kmh, "km/h", "mp/h", speedUnit);
}

std::string FormatSpeedParts(int whole, int tenths, int speedUnit)
{
    if (!IsMiles(speedUnit))
        return FormatText("%d.%d %s", whole, tenths, "km/h");
    // The two parts are joined as text and parsed, so 60 and 5 become 60.5, then 37.59 mp/h. This
    // needs tenths to be a single digit: 12 would be read as hundredths.
    double kmh = atof(FormatText("%d.%d", whole, tenths).c_str());
    return FormatText("%0.2f %s", static_cast<double>(static_cast<float>(kmh / kKmPerMile)), "mp/h");
}

// ---- Devices and channels -----------------------------------------------------------------

int GetDevChannelNames(const IFormatLookup& lookup, const std::string& idno, int channel, std::string* outIdno,
                       std::string* deviceName, std::string* channelName)
{
    // Filled locally first, so a number without a device leaves all three outputs as the caller
    // had them.
    FormatDevice device;
    if (!lookup.FindDeviceByIdno(idno, &device))
        return 0;
    *outIdno = device.idno;
    *deviceName = device.name;
    *channelName = ChannelLabel(device, channel);
    return 1;
}

std::string GetChannelNamesText(const FormatDevice& device, uint32_t channelMask)
{
    std::string text;
    // Bits above 15 are ignored. Mask 5 names channels 0 and 2, in that order.
    for (int bit = 0; bit < 16; ++bit) {
        if (!(channelMask & (1u << bit)))
            continue;
        if (!text.empty())
            text += ",";
        text += ChannelLabel(device, bit);
    }
    return text;
}

std::string GetChannelNamesText(const IFormatLookup& lookup, int deviceId, uint32_t channelMask)
{
    FormatDevice device;
    return lookup.FindDevice(deviceId, &device) ? GetChannelNamesText(device, channelMask) : std::string();
}

std::string MakeVideoKey(int deviceId, int channel, int stream)
{
    return FormatText("%d-%d-%d", deviceId, channel, stream);
}

// ---- Small code texts -------------------------------------------------------------------

std::string GetCtrlCmdText(int command)
{
    // The ids are not consecutive, hence a table. Its length must match the bound of 10 checked
    // below.
    static constexpr int kIds[] = {16070, 16071, 16072, 16073, 16074, 16075, 80186, 80187, 80329, 80330};
    if (command < 1 || command > 10)
        return {};
    return GetLangText(kIds[command - 1]);
}

std::string GetFileKindText(int kind)
{
    if (kind == 1)
        return GetLangText(27065);
    if (kind == 2)
        return GetLangText(27066);
    return {};
}

// ---- Files and folders -----------------------------------------------------------------

std::string GetFileNameFromPath(const std::string& path)
{
    // Both separators count, as the path may come from either kind of system; a path ending in one
    // leaves an empty name.
    const size_t cut = path.find_last_of("\\/");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    for (char& c : name) {
        if (c == ':')
            c = '-';
    }
    std::string whole = CleanPathComponent(name);
    if (whole == name)
        return whole;
    // The players tell a file's kind by its extension: a name that needs
    // cleaning keeps it after the cleaned stem and its tag. Neither holds a
    // dot the other could be taken for, so two names stay apart. The stem
    // is cut to leave room for the extension: the name keeps within the
    // bound of every cleaned name, and, clean as it is, comes back
    // unchanged when given again.
    constexpr size_t kMaxExtensionBytes = 16;
    const size_t dot = name.rfind('.');
    // The length counts the dot, so at most 15 bytes may follow it. A leading dot starts no
    // extension, and a trailing dot has none to keep.
    if (dot != std::string::npos && dot > 0 && name.size() - dot > 1 && name.size() - dot <= kMaxExtensionBytes) {
        const std::string extension = CleanPathComponent(std::string_view(name).substr(dot + 1));
        // The extension is measured after its own cleaning, which may change its length; the 1 is
        // for the dot put back between the two.
        return CleanPathComponent(std::string_view(name).substr(0, dot),
                                  kMaxPathComponentBytes - 1 - extension.size()) +
               "." + extension;
    }
    return whole;
}

int GetFileSizeByPath(const std::string& path, uint64_t* size)
{
    *size = 0;
    struct stat info;
    // The result only tells whether the file exists. A return of 1 with size 0 means an empty file
    // or one that could not be opened or measured.
    if (stat(path.c_str(), &info) != 0)
        return 0;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        if (fseeko(file, 0, SEEK_END) == 0) {
            // ftello gives -1 on failure; the test below stops that from becoming a huge unsigned
            // size.
            off_t length = ftello(file);
            if (length > 0)
                *size = static_cast<uint64_t>(length);
        }
        fclose(file);
    }
    return 1;
}

std::string MakeCaptureFolder(const IFormatLookup& lookup, const std::string& baseFolder, const _IDNRecFileInfo& entry)
{
    const char* kind = rec::Get<uint32_t>(&entry, rec::kFileKind) == 2 ? "Record" : "Image";
    std::string idno = rec::Text(&entry, rec::kFileIdno);
    std::string foundIdno, deviceName, channelName;
    // Only the device's name and number are wanted here; channel 0 merely fills the parameter.
    // Without a device the number from the entry names the folder.
    std::string first = GetDevChannelNames(lookup, idno, 0, &foundIdno, &deviceName, &channelName)
                            ? CleanPathComponent(FormatText("%s(%s)", deviceName.c_str(), foundIdno.c_str()))
                            : CleanPathComponent(idno);
    std::string day =
        FormatText("%04u-%02u-%02u", rec::Get<uint32_t>(&entry, rec::kFileYear),
                   rec::Get<uint32_t>(&entry, rec::kFileMonth), rec::Get<uint32_t>(&entry, rec::kFileDay));
    std::string folder = baseFolder;
    // An empty base gets no slash, so the folder stays relative instead of starting at the root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    folder += first + "/" + CleanPathComponent(day) + "/" + kind + "/";
    CreatePathFolders(folder.c_str());
    return folder;
}
