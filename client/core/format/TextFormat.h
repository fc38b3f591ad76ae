// Text and unit formatting: device times, positions, headings, speeds,
// distances, channel names, small codes, file and folder names.
//
// Free functions without state. Words come from the language texts by id;
// units, separators and formats are fixed here. Speeds and distances follow
// the speed unit the caller hands in (FormatSettings::speedUnit: 1 miles,
// any other value kilometres; 1.6093 km per mile) and every such value is reduced to single precision before it
// is printed with two decimals. Texts are UTF-8. User-interface thread
// (the device look-ups read the live device model through IFormatLookup).
#pragma once

#include "base/WinTypes.h"
#include "client/core/format/FormatLookup.h"
#include "client/core/records/DeviceRecords.h"

#include <cstdint>
#include <string>

constexpr double kKmPerMile = 1.6093;

// ---- Times ------------------------------------------------------------------
// Year to second of out from the status block's packed time; day of week
// and milliseconds stay as they were; no range checks.
void DecodeDevTime(SYSTEMTIME* out, const _IDNGpsStatus& status);
// "%04d-%02d-%02d %02d:%02d:%02d".
std::string FormatDateTime(const SYSTEMTIME& time);
inline std::string FormatSystemTime(SYSTEMTIME time)
{
    return FormatDateTime(time);
}
// "%02d:%02d:%02d" of hours, minutes and seconds.
std::string FormatHms(int seconds);
int TimeToSeconds(const SYSTEMTIME& time);

// ---- Positions and directions ------------------------------------------------
// With a valid position: "%f" of longitude and latitude in degrees, 1;
// otherwise 0 and the texts untouched.
int FormatGpsLngLat(const _IDNGpsStatus& status, std::string* longitude, std::string* latitude);
// The compass sector 0-7 (0 covers 338 to 22 degrees).
int HeadingToSector(int degrees);
std::string GetDirectionText(int degrees);
// The direction of a valid position, else the "no direction" text.
std::string GetGpsDirectionText(const _IDNGpsStatus& status);
double DegToRad(double degrees);
// Great-circle distance in kilometres (haversine on 6378.137 km), rounded
// to four decimal places.
double GetGeoDistance(double lat1, double lng1, double lat2, double lng2);

// ---- Speeds and distances -------------------------------------------------------
std::string FormatGpsSpeed(const _IDNGpsStatus& status, int speedUnit);
std::string FormatGpsSpeedUnit(const _IDNGpsStatus& status, int speedUnit);
float GetGpsSpeedValue(const _IDNGpsStatus& status, int speedUnit);
std::string FormatGpsMileage(const _IDNGpsStatus& status, int speedUnit);
std::string FormatDistance(double kilometres, int speedUnit);
std::string FormatSpeedFloat(double kmh, int speedUnit);
std::string FormatSpeedParts(int whole, int tenths, int speedUnit);

// ---- Devices and channels ---------------------------------------------------------
// 0 when no device has the identity number; else 1 with its identity
// number, display name and the channel's name ("channel %d" when empty).
int GetDevChannelNames(const IFormatLookup& lookup, const std::string& idno, int channel, std::string* outIdno,
                       std::string* deviceName, std::string* channelName);
// The names of the device's channels of the 16-bit mask, joined with ",".
std::string GetChannelNamesText(const FormatDevice& device, uint32_t channelMask);
// The same for the device with the id; empty when no device has it.
std::string GetChannelNamesText(const IFormatLookup& lookup, int deviceId, uint32_t channelMask);
// "%d-%d-%d": the key of a live stream.
std::string MakeVideoKey(int deviceId, int channel, int stream);

// ---- Small code texts ---------------------------------------------------------------
std::string GetCtrlCmdText(int command);
std::string GetFileKindText(int kind);

// ---- Files and folders -----------------------------------------------------------
// The local name of a file a server names by its path: the text after the
// last "\" or "/", each ":" turned into "-", made one path component by
// CleanPathComponent (no leading dot, no separator, at most its bound); a
// name that needs cleaning keeps an extension of up to 16 bytes after the
// cleaned stem and its tag, within the same bound. A name that needs no
// cleaning comes back unchanged, and so does every name this returns.
std::string GetFileNameFromPath(const std::string& path);
// Sets size to 0; 0 when the file's status cannot be read; else 1, with the
// length when the file opens.
int GetFileSizeByPath(const std::string& path, uint64_t* size);
// The folder for a downloaded recording or picture of a file entry:
// base/"name(idno)"/YYYY-MM-DD/Record|Image/ (or base/idno/... when no
// device has the number), each component cleaned for the file system; the
// folders are created. Returns the folder, ending in "/".
std::string MakeCaptureFolder(const IFormatLookup& lookup, const std::string& baseFolder, const _IDNRecFileInfo& entry);
