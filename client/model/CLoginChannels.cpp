/*
 * Opens the channels a login needs, each only when its callback is given, passes the device list
 * to those that are open, and closes them in reverse order.
 */
#include "client/model/CLoginChannels.h"

CLoginChannels::CLoginChannels(const Callbacks& callbacks)
{
    if (callbacks.alarm) {
        m_alarm = CAlarmChannel::Open();
        // The callback is set before Start, so the channel's thread already has its receiver when
        // the first alarm arrives; the status poll below keeps the same order.
        VADERID_VASetAlarmInfoCB(m_alarm.Get(), callbacks.alarmUser, callbacks.alarm);
        m_alarm.Start();
    }
    if (callbacks.status) {
        m_status = CStatusPollChannel::Open();
        VADERID_VSSetStatusCB(m_status.Get(), callbacks.statusUser, callbacks.status);
        if (callbacks.service)
            VADERID_VSSetDisOnlineStatusCB(m_status.Get(), callbacks.statusUser, callbacks.service);
        m_status.Start();
    }
    m_messages = CServerMessageRegistration(callbacks.messageUser, callbacks.message);
}

CLoginChannels::~CLoginChannels()
{
    Close();
}

void CLoginChannels::Close()
{
    m_messages.Reset();
    m_status.Close();
    m_alarm.Close();
}

void CLoginChannels::SetDevices(const char* idnos, int count)
{
    if (m_status)
        VADERID_VSSetStatusDevice(m_status.Get(), idnos, count);
    if (m_alarm)
        VADERID_VASetAlarmDevice(m_alarm.Get(), idnos, count);
}
