#include "client/voice/CVoiceNotify.h"

#include "platform/ui/WindowMessage.h"

#include <cstdint>

void CVoiceNotify::Set(QObject* window, UINT message)
{
    std::lock_guard lock(m_mutex);
    m_window = window;
    m_message = message;
}

void CVoiceNotify::Post(int status)
{
    std::lock_guard lock(m_mutex);
    if (m_window)
        PostWindowMessage(m_window.data(), m_message, static_cast<WPARAM>(static_cast<intptr_t>(status)), 0);
}
