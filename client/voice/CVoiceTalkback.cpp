/*
 * Runs one talk-back session through the current call table. Start opens it, registers the
 * callback and starts it, and stores the ID-number only when all of that has worked; Stop ends and
 * closes it and clears the number. A status goes from the library through StatusCallback to
 * m_notify, which posts it to the window.
 */
#include "client/voice/CVoiceTalkback.h"

#include "client/voice/VoiceLivraneCalls.h"
#include "common/CSingletonSlot.h"

#include <cstring>

namespace {
CSingletonSlot<CVoiceTalkback> g_talkback;
} // namespace

CVoiceTalkback* CVoiceTalkback::GetInstance()
{
    return g_talkback.Get([] { return new CVoiceTalkback(); });
}

void CVoiceTalkback::ReleaseInstance()
{
    g_talkback.Release();
}

CVoiceTalkback::~CVoiceTalkback()
{
    Stop();
}

int CVoiceTalkback::Start(const char* idNo, int channel)
{
    if (m_session)
        return 1;
    if (!idNo)
        return 1;
    LVR_HANDLE session = nullptr;
    int result = CurrentVoiceLivraneCalls().openTalkback(idNo, channel, 0, &session);
    // A zero result without a handle counts as a failure too and gives 1.
    if (result != 0 || !session)
        return result != 0 ? result : 1;
    m_session = session;
    // Registered before the start, so that a status sent during the start has somewhere to go.
    CurrentVoiceLivraneCalls().setTalkbackMsgCB(m_session, this, &CVoiceTalkback::StatusCallback);
    result = CurrentVoiceLivraneCalls().startTalkback(m_session);
    if (result != 0) {
        CurrentVoiceLivraneCalls().closeTalkback(m_session);
        m_session = nullptr;
        return result;
    }
    // At most 31 characters are copied and the last byte stays zero.
    std::memset(m_idNo, 0, sizeof(m_idNo));
    std::strncpy(m_idNo, idNo, sizeof(m_idNo) - 1);
    return 0;
}

int CVoiceTalkback::Stop()
{
    if (!m_session)
        return 1;
    CurrentVoiceLivraneCalls().stopTalkback(m_session);
    CurrentVoiceLivraneCalls().closeTalkback(m_session);
    m_session = nullptr;
    std::memset(m_idNo, 0, sizeof(m_idNo));
    return 0;
}

int CVoiceTalkback::SetSound()
{
    if (!m_session)
        return 1;
    CurrentVoiceLivraneCalls().setTalkbackSound(m_session, 1);
    return 0;
}

void CVoiceTalkback::SetVolume(int volume)
{
    if (m_session)
        CurrentVoiceLivraneCalls().setTalkbackVolume(m_session, volume);
}

bool CVoiceTalkback::IsDevice(const char* idNo) const
{
    return idNo && std::strncmp(m_idNo, idNo, sizeof(m_idNo)) == 0;
}

void CVoiceTalkback::StatusCallback(int status, void* user)
{
    if (auto* self = static_cast<CVoiceTalkback*>(user))
        self->m_notify.Post(status);
}
