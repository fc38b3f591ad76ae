#include "client/model/CLoadedListRelease.h"

CLoadedListRelease::~CLoadedListRelease()
{
    Wait();
}

void CLoadedListRelease::Release(std::unique_ptr<CVMgrDevice> list, std::function<void()> then)
{
    if (!list)
        return;
    // Re-logins come seconds apart at the least: the last free is over.
    Wait();
    m_thread = std::thread([list = std::move(list), then = std::move(then)]() mutable {
        list.reset();
        if (then)
            then();
    });
}

void CLoadedListRelease::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
