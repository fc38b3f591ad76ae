#include "client/voice/CVoiceNotify.h"

void CVoiceNotify::Set(CPostTarget<VoiceStatus> window)
{
    std::lock_guard lock(m_mutex);
    m_window = window;
}

bool CVoiceNotify::Post(int status)
{
    // Under the lock: once Set returns, the window it replaced gets none.
    std::lock_guard lock(m_mutex);
    return m_window.Post(VoiceStatus{status});
}
