/*
 * Turns command results pushed by the server into popup notices and event lines, and passes alarm
 * acknowledgement replies on to the alarm list. Handle is the entry: it looks the device up by the
 * identity text in the message, then branches on the message kind. Kinds that report on a device
 * are dropped when the lookup finds none, so the private handlers can use their device pointer
 * without testing it. Nothing is kept between messages; each outcome leaves through the host or
 * the alarm list.
 */
#include "client/session/CServerMessages.h"

#include "client/core/LangTexts.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/IAlarmListModel.h"

#include <cstdint>

namespace {
// The message kinds.
constexpr int kParamResult = 1;
constexpr int kConfigResult = 3;
constexpr int kControlResult = 4;
constexpr int kUpgradeResult = 6;
constexpr int kGpsIntervalResult = 7;
constexpr int kTerminalMessageResult = 20;
constexpr int kAlarmAckReply = 21;
} // namespace

// Shared by the control and terminal-message handlers. The device must not be null, and errorText
// is used only when failed is true, so a success shows the device line alone.
void CServerMessages::CommandNotice(const std::string& title, CVDvsDevice* device, bool failed,
                                    const std::string& errorText)
{
    std::string text = LangLabelValue(39784, device->GetName());
    if (failed)
        text += "\r\n" + LangLabelValue(39629, errorText);
    m_host.ShowPopupMessage(text, title);
}

void CServerMessages::Handle(const _IDNMngCmdMsg& message)
{
    const std::string idno = ResultText(message, 0, 32);
    CVDvsDevice* device = m_devices.FindDeviceByIdno(idno);
    const int error = message.errorCode;
    switch (message.kind) {
    case kParamResult:
        // Only failures are reported for this kind; a result with error 0 passes silently.
        if (device && error != 0) {
            const std::string title = GetLangText(61020);
            const std::string text = LangLabelValue(39784, device->GetName()) + "\r\n" + GetLangText(61018) +
                                     ResultText(message, 2, 12) + "\r\n" + GetLangText(61017) + ResultText(message, 3) +
                                     "\r\n" + LangLabelValue(39629, GetErrorCodeText(error));
            m_host.ShowPopupMessage(text, title);
            m_host.AddEventLine(106, title, false);
        }
        break;
    case kConfigResult:
        if (device && error != 0)
            m_host.AddEventLine(104, GetLangText(31059) + GetErrorCodeText(error), false);
        break;
    case kControlResult:
        if (device)
            HandleControlResult(message, device);
        break;
    case kUpgradeResult:
        // The conditional spans the whole concatenation, so the error text is joined to 33042 only
        // and a success shows 33036 by itself.
        m_host.AddEventLine(104, error == 0 ? GetLangText(33036) : GetLangText(33042) + GetErrorCodeText(error), false);
        break;
    case kGpsIntervalResult:
        if (device)
            HandleGpsIntervalResult(message, device);
        break;
    case kTerminalMessageResult:
        if (device)
            HandleTerminalMessageResult(message, device);
        break;
    case kAlarmAckReply:
        // An acknowledgement of a record the alarm list does not hold is a
        // no-op there; only a reply without error confirms the alarm, a
        // refused one leaves it pending (so the open dialog shows it again).
        if (message.result[3])
            m_alarms.OnAlarmAckReply(reinterpret_cast<const void*>(message.result[3]), message.errorCode);
        // Runs for refused replies and zero keys too, and after the list has taken the reply, so
        // the host finds the list already updated.
        m_host.OnAlarmAckReplied();
        break;
    default:
        break;
    }
}

void CServerMessages::HandleControlResult(const _IDNMngCmdMsg& message, CVDvsDevice* device)
{
    // Both tables run in parallel, indexed by sub - 1: a new sub-kind needs an entry in each and a
    // higher upper bound in the check below.
    static const int kSuccessTexts[] = {16084, 16085, 16086, 16087, 16088, 16089, 80188, 80189, 80325, 80326};
    static const int kFailureTexts[] = {16090, 16091, 16092, 16093, 16094, 16095, 80190, 80191, 80327, 80328};
    const int sub = static_cast<int>(message.result[1]);
    const bool failed = message.errorCode != 0;
    std::string kindText;
    // Sub-kind 7 reads index 6: 80188 on success, 80190 on failure. Outside 1 to 10 kindText stays
    // empty, yet the event line and notice still go out.
    if (sub >= 1 && sub <= 10)
        kindText = GetLangText(failed ? kFailureTexts[sub - 1] : kSuccessTexts[sub - 1]);
    const std::string errorText = GetErrorCodeText(message.errorCode);
    if (failed)
        m_host.AddEventLine(104, device->GetName() + "," + kindText + "," + GetLangText(39629) + ":" + errorText, true);
    else
        m_host.AddEventLine(104, device->GetName() + "," + kindText, false);
    CommandNotice(kindText, device, failed, errorText);
}

// The interval a GPS-interval reply names is the value itself (the
// library's third value), not a pointer to it.
void CServerMessages::HandleGpsIntervalResult(const _IDNMngCmdMsg& message, CVDvsDevice* device)
{
    const int error = message.errorCode;
    // Error 49 has its own text, 39743, in the title and event line, while the notice's first line
    // shows 64005 for every error.
    const int outcomeId = error == 0 ? 64006 : (error == 49 ? 39743 : 64005);
    const std::string result = GetLangText(64004) + ":" + GetLangText(outcomeId);
    std::string text =
        LangLabelValue(64004, GetLangText(error == 0 ? 64006 : 64005)) + "\r\n" +
        LangLabelValue(39784, device->GetName()) + "\r\n" +
        LangLabelValue(64007, std::to_string(static_cast<uint32_t>(message.result[3])) + GetLangText(64008));
    if (error != 0)
        text += "\r\n" + LangLabelValue(39629, GetErrorCodeText(error));
    m_host.ShowPopupMessage(text, result);
    m_host.AddEventLine(104, device->GetName() + "," + result, true);
}

void CServerMessages::HandleTerminalMessageResult(const _IDNMngCmdMsg& message, CVDvsDevice* device)
{
    static const struct {
        uint32_t id;
        int text;
    } names[] = {{0x8105, 80414}, {0x8201, 80358}, {0x8202, 80359}, {0x8203, 80362}, {0x8400, 80441}, {0x8500, 80438}};
    const uint32_t messageId = ResultU32(message, 1);
    const bool failed = message.errorCode != 0;
    std::string result;
    // The ids are distinct, so at most one entry matches: 0x8201 with error 0 gives text 80358, a
    // space and text 80364. An unlisted id leaves result empty.
    for (const auto& name : names) {
        if (name.id == messageId)
            result = GetLangText(name.text) + " " + GetLangText(failed ? 80365 : 80364);
    }
    const std::string errorText = GetErrorCodeText(message.errorCode);
    if (failed)
        m_host.AddEventLine(104, device->GetName() + ", " + result + ", " + GetLangText(39629) + ":" + errorText, true);
    else
        m_host.AddEventLine(104, device->GetName() + ", " + result, false);
    CommandNotice(result, device, failed, errorText);
}
