// Every field offset the client reads from the server's records, pinned
// twice: the DeviceRecords.h constant is the packed struct's own offset in
// VaderId.h, and that offset is the byte the wire record has always carried
// the field at.
#include "client/core/records/DeviceRecords.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// Compares two tables of byte offsets at run time, so that a moved struct member or a changed
// constant fails under the field's own name. A row of the first table holds three numbers for one
// field, which are compared as a chain: used with schema, then schema with wire. The second table
// pairs a member of the alarm block with the device record member it is copied to. Both tables are
// built by macros that take the label and the measured offset from the same token, so the two
// cannot drift apart.
struct FieldCase {
    const char* name;
    size_t used;   // the constant the client reads through
    size_t schema; // offsetof in VaderId.h
    size_t wire;   // the byte of the wire record
};

// The three numbers come from separate places: the constant from DeviceRecords.h, the offset from
// the struct and the wire number from the row itself. If the constant and the struct moved
// together, used and schema would still agree, and the typed wire number is what would fail. The
// label joins type and member, as in _tagDeviceInfo.deviceId.
#define ZUQ_FIELD(constant, type, member, wire)                                                                        \
    {                                                                                                                  \
#type "." #member, rec::constant, offsetof(type, member), wire                                                 \
    }

// Offsets count from the start of the row's own struct. The GPS rows are therefore relative to the
// GPS block, and a reader of a running record has to add kRunGps: status1 is at 32 + 12 = 44
// there. A field that the client starts to read needs a new row here.
const FieldCase kFields[] = {
    ZUQ_FIELD(kDevId, _tagDeviceInfo, deviceId, 0),
    ZUQ_FIELD(kDevName, _tagDeviceInfo, name, 8),
    ZUQ_FIELD(kDevIdno, _tagDeviceInfo, idNo, 40),
    ZUQ_FIELD(kDevLine, _tagDeviceInfo, lineText, 104),
    ZUQ_FIELD(kDevType, _tagDeviceInfo, deviceType, 136),
    ZUQ_FIELD(kDevChnCount, _tagDeviceInfo, channelCount, 142),
    ZUQ_FIELD(kDevInfoValue, _tagDeviceInfo, infoValue, 144),
    ZUQ_FIELD(kDevMaintenance, _tagDeviceInfo, maintenance, 146),
    ZUQ_FIELD(kDevInfoText, _tagDeviceInfo, infoText148, 148),
    ZUQ_FIELD(kDevGroupId, _tagDeviceInfo, groupId, 180),
    ZUQ_FIELD(kDevOnline, _tagDeviceInfo, online, 184),
    ZUQ_FIELD(kDevSim, _tagDeviceInfo, simNo, 220),
    ZUQ_FIELD(kDevInfoText2, _tagDeviceInfo, infoText252, 252),
    ZUQ_FIELD(kDevPlateBrand, _tagDeviceInfo, plateBrand, 284),
    ZUQ_FIELD(kDevCompany, _tagDeviceInfo, company, 380),
    ZUQ_FIELD(kDevDriver, _tagDeviceInfo, driver, 412),
    ZUQ_FIELD(kDevPhone, _tagDeviceInfo, phone, 444),
    ZUQ_FIELD(kDevChnNames, _tagDeviceInfo, channelNames, 540),
    ZUQ_FIELD(kDevMoreNames, _tagDeviceInfo, furtherNames, 1052),
    ZUQ_FIELD(kGroupId, _tagDeviceGroup, groupId, 0),
    ZUQ_FIELD(kGroupName, _tagDeviceGroup, name, 12),
    ZUQ_FIELD(kGroupParent, _tagDeviceGroup, parentId, 44),
    ZUQ_FIELD(kSvcIdno, _tagVehicleOnline, idNo, 0),
    ZUQ_FIELD(kSvcDamage, _tagVehicleOnline, damageState, 32),
    ZUQ_FIELD(kSvcFlowLimitMb, _tagVehicleOnline, flowLimitMb, 44),
    ZUQ_FIELD(kSvcFlowUsedKb, _tagVehicleOnline, flowUsedKb, 48),
    ZUQ_FIELD(kSvcMaintenance, _tagVehicleOnline, maintenance, 52),
    ZUQ_FIELD(kGpsTime, _IDNGpsStatus, dateTime, 0),
    ZUQ_FIELD(kGpsSpeed, _IDNGpsStatus, speedOil, 4),
    ZUQ_FIELD(kGpsMileage, _IDNGpsStatus, mileage, 8),
    ZUQ_FIELD(kGpsStatus1, _IDNGpsStatus, status1, 12),
    ZUQ_FIELD(kGpsStatus2, _IDNGpsStatus, status2, 16),
    ZUQ_FIELD(kGpsLng, _IDNGpsStatus, longitude, 20),
    ZUQ_FIELD(kGpsLat, _IDNGpsStatus, latitude, 24),
    ZUQ_FIELD(kGpsDuration, _IDNGpsStatus, duration, 28),
    ZUQ_FIELD(kGpsDevValue, _IDNGpsStatus, deviceValue, 32),
    ZUQ_FIELD(kGpsCarValue, _IDNGpsStatus, vehicleValue, 34),
    ZUQ_FIELD(kGpsExt, _IDNGpsStatus, extended, 52),
    ZUQ_FIELD(kRunIdno, _IDNVehicleRunning, idNo, 0),
    ZUQ_FIELD(kRunGps, _IDNVehicleRunning, gps, 32),
    ZUQ_FIELD(kAlarmIdno, _IDNAlarmInfo, idNo, 0),
    ZUQ_FIELD(kAlarmGps, _IDNAlarmInfo, gps, 32),
    ZUQ_FIELD(kAlarmTime, _IDNAlarmInfo, alarmTime, 132),
    ZUQ_FIELD(kAlarmType, _IDNAlarmInfo, alarmType, 136),
    ZUQ_FIELD(kAlarmSub, _IDNAlarmInfo, subValue, 138),
    ZUQ_FIELD(kAlarmParam1, _IDNAlarmInfo, param1, 140),
    ZUQ_FIELD(kExtName, _IDNAlarmExtInfo, deviceName, 0),
    ZUQ_FIELD(kExtIdno, _IDNAlarmExtInfo, idNo, 32),
    ZUQ_FIELD(kFileYear, _IDNRecFileInfo, year, 256),
    ZUQ_FIELD(kFileMonth, _IDNRecFileInfo, month, 260),
    ZUQ_FIELD(kFileDay, _IDNRecFileInfo, day, 264),
    ZUQ_FIELD(kFileIdno, _IDNRecFileInfo, idNo, 276),
    ZUQ_FIELD(kFileKind, _IDNRecFileInfo, fileKind, 356),
};

#undef ZUQ_FIELD

// The fields of the device-information block (alarm type 128) the device
// model copies into the device record, and the wire offsets of both.
struct BlockCase {
    // The label is the alarm block's member name; the device record's name for the same field can
    // differ, as with value144 and infoValue.
    const char* name;
    // Where the field is in the alarm block: the struct's offset, then the expected byte.
    size_t block, blockWire;
    // Where the copy goes in the device record, as the same kind of pair.
    size_t record, recordWire;
};

// Source and target members are passed separately because their names do not always match.
#define ZUQ_BLOCK(from, fromWire, to, toWire)                                                                          \
    {                                                                                                                  \
#from, offsetof(_IDNAlarmExtInfo, from), fromWire, offsetof(_tagDeviceInfo, to), toWire                        \
    }

// The two layouts do not differ by one fixed distance, so a single block copy could not replace
// the copy by field. From simNo to phone the target is 112 bytes further on (108 to 220), for the
// two channel name fields it is 176 (364 to 540), and the rows before simNo have distances of
// their own, such as 8 for deviceName and 40 for value144.
const BlockCase kBlockFields[] = {
    ZUQ_BLOCK(deviceName, 0, name, 8),
    ZUQ_BLOCK(deviceType, 64, deviceType, 136),
    ZUQ_BLOCK(channelCount, 68, channelCount, 142),
    ZUQ_BLOCK(text148, 72, infoText148, 148),
    ZUQ_BLOCK(value144, 104, infoValue, 144),
    ZUQ_BLOCK(simNo, 108, simNo, 220),
    ZUQ_BLOCK(text252, 140, infoText252, 252),
    ZUQ_BLOCK(plateBrand, 172, plateBrand, 284),
    ZUQ_BLOCK(plateType, 204, plateType, 316),
    ZUQ_BLOCK(vehicleNature, 236, vehicleNature, 348),
    ZUQ_BLOCK(company, 268, company, 380),
    ZUQ_BLOCK(driver, 300, driver, 412),
    ZUQ_BLOCK(phone, 332, phone, 444),
    ZUQ_BLOCK(channelNames, 364, channelNames, 540),
    ZUQ_BLOCK(furtherNames, 876, furtherNames, 1052),
};

#undef ZUQ_BLOCK

} // namespace

TEST(RecordLayout, EveryFieldTheClientReadsIsTheSchemasOffsetAtItsWireByte)
{
    for (const FieldCase& f : kFields) {
        // Adds the field's label to a failure below, which would otherwise show just two numbers.
        // EXPECT lets the loop go on, so one run reports all the wrong fields.
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.used, f.schema);
        EXPECT_EQ(f.schema, f.wire);
    }
    // These sizes fit the offsets above: channelNames starts at 540, and 16 names of 32 bytes end
    // at 1052, where furtherNames begins.
    EXPECT_EQ(rec::kTextBytes, 32u);
    EXPECT_EQ(rec::kMaxChannels, 16);
    EXPECT_EQ(rec::kMoreNames, 8);
}

TEST(RecordLayout, DeviceInfoBlockFieldsLandOnTheirDeviceRecordFields)
{
    for (const BlockCase& f : kBlockFields) {
        SCOPED_TRACE(f.name);
        // Each side is checked against its own wire offset and not against the other, since the
        // two differ by design. The copying itself is not run here.
        EXPECT_EQ(f.block, f.blockWire);
        EXPECT_EQ(f.record, f.recordWire);
    }
}
