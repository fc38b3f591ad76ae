/*
 * Sends JT/T 808 messages to the chosen terminal. A typical handler asks the operator for values
 * in a dialog, has a devmenu helper encode them as the message body and passes the message id and
 * body to SendJT808, which wraps and sends them. The text, driver and zone or line handlers only
 * open their dialogs and send nothing themselves.
 */
#include "client/treepane/CDevMenuJT808.h"

#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/DeviceMenuCommands.h"
#include "client/model/DeviceMenuPlan.h"
#include "client/services/CMainServices.h"

#include <QString>

// Accepts a null device and does nothing, so handlers without a dialog can call it unchecked. The
// body is a string used as a byte buffer and may contain zero bytes.
void CDevMenuJT808::SendJT808(const DevMenuContext& c, CVDvsDevice* device, uint32_t messageId, const std::string& body)
{
    if (!device)
        return;
    _tagJT808ConfigData data;
    // When the body cannot be packed, the operator is told the limit, kJT808MaxBody, and nothing
    // is sent.
    if (!devmenu::MakeJT808Config(messageId, body, &data)) {
        ShowMessage(QString::fromStdString(FormatLangText(99002, "%d", int(devmenu::kJT808MaxBody))), c.window);
        return;
    }
    const std::string idno(device->GetIdnoRaw());
    VADERID_MCConfigData_808(idno.c_str(), &data, nullptr, nullptr, nullptr);
}

void CDevMenuJT808::JT808Position(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    SendJT808(c, t.device, devmenu::kJT808PositionQuery, std::string());
}

void CDevMenuJT808::JT808Track(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    int interval = 0;
    int valid = 0;
    if (t.device && c.services->deviceDialogs->RunJT808LocationTrack(&interval, &valid))
        SendJT808(c, t.device, devmenu::kJT808TrackControl, devmenu::JT808TrackBody(interval, valid));
}

void CDevMenuJT808::JT808StopTrack(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    // Stopping uses the same message id as starting; only the body differs.
    SendJT808(c, t.device, devmenu::kJT808TrackControl, devmenu::JT808StopTrackBody());
}

void CDevMenuJT808::JT808AlarmAck(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (!t.device)
        return;
    // The alarm word is copied from the device's status before the dialog opens, so the operator
    // decides on the alarms as they stood then, even if a newer status arrives meanwhile. What is
    // sent is the dialog's answer, not this word.
    const uint32_t alarmWord = rec::Get<uint32_t>(&t.device->GetStatus(), rec::kRunGps + 44);
    uint32_t acknowledged = 0;
    if (c.services->deviceDialogs->RunJT808HumanAckAlarm(alarmWord, &acknowledged))
        SendJT808(c, t.device, devmenu::kJT808AlarmAck, devmenu::JT808AlarmAckBody(acknowledged));
}

void CDevMenuJT808::JT808Text(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (t.item)
        c.services->deviceDialogs->RunJT808SendText(t.kind, t.targetId);
}

void CDevMenuJT808::JT808Control(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    int choice = 0;
    std::string parameter;
    // The dialog's choice is shifted by one to form the leading command byte: choice 0 goes out as
    // 1, choice 3 as 4. The parameter text follows it.
    if (t.device && c.services->deviceDialogs->RunJT808DeviceControl(&choice, &parameter))
        SendJT808(c, t.device, devmenu::kJT808TerminalControl,
                  devmenu::JT808LeadTextBody(static_cast<uint8_t>(choice + 1), parameter));
}

void CDevMenuJT808::JT808Vehicle(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    int flag = 0;
    // The body is exactly one byte. A flag of 0 still gives a body of one zero byte, not an empty
    // one.
    if (t.device && c.services->deviceDialogs->RunJT808VehicleControl(&flag))
        SendJT808(c, t.device, devmenu::kJT808VehicleControl, std::string(1, static_cast<char>(flag)));
}

void CDevMenuJT808::JT808CallBack(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    int mode = 0;
    std::string number;
    // Unlike the choice in JT808Control, the mode goes into the leading byte unshifted.
    if (t.device && c.services->deviceDialogs->RunJT808CallBack(&mode, &number))
        SendJT808(c, t.device, devmenu::kJT808CallBack, devmenu::JT808LeadTextBody(static_cast<uint8_t>(mode), number));
}

void CDevMenuJT808::JT808Driver(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    // The dialog opens even without a device and is then given -1 in place of an id.
    c.services->deviceDialogs->RunJT808DriverIdentity(t.device ? t.device->GetId() : -1);
}

void CDevMenuJT808::JT808ZoneLine(const DevMenuContext& c, const DevMenuTarget& t, int id)
{
    // Zones and lines share one dialog; the last argument is true for lines.
    c.services->deviceDialogs->RunJT808ZoneLine(t.device ? t.device->GetId() : -1, id == devcmd::kJT808Lines);
}
