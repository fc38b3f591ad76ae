#include "client/voice/CVoiceNotify.h"

void CVoiceNotify::Set(CPostTarget<VoiceStatus> window)
{
    std::lock_guard lock(m_mutex);
    m_window = window;
    m_alive = window.Object();
}

void CVoiceNotify::Post(int status)
{
    std::lock_guard lock(m_mutex);
    if (m_alive)
        m_window.Post(VoiceStatus{status});
}
