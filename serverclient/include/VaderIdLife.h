// Owners of what the server client library keeps for its whole program
// rather than per handle: the library's own start and end, the login to the
// directory server, and the callbacks registered for the login's statuses,
// its pushed data and the server's messages. Each ends what it holds when
// it goes or is reset, so client code never pairs a start with its end, a
// login with its logout or a registration with its unregistration by hand
// (the handles of sessions and queries are VaderIdHandles.h's).
//
//   CVaderLibrary library = CVaderLibrary::Start(&param);
//   CDirLogin login;
//   login.LogIn(address, port, company, user, password, 1, 0);
//   ... login.Reset(); // logged out (or when the owner goes)
//
// The library holds one start, one login and one callback of each kind: a
// newer one replaces the one before. So an owner given a newer one by a
// move (registration = CLoginMsgRegistration(this, ...)) drops what it held
// without ending it, which would end the newer one too; given an empty
// owner it ends what it held. A program keeps one owner of each kind at a
// time (hand one on by moving it, or with Release when the next owner is
// built elsewhere).
//
// Threads: the thread that runs the program's start and its windows.
#pragma once

#include "serverclient/include/VaderId.h"

#include <utility>

// The library's start (VADERID_Initialize2, VADERID_MCStartWork) and its end
// (VADERID_MCStopWork, VADERID_UnInitialize).
class CVaderLibrary {
public:
    CVaderLibrary() = default;
    // Starts the library with these values (a null param: the defaults).
    static CVaderLibrary Start(const _IDNInitParam* param)
    {
        CVaderLibrary library;
        VADERID_Initialize2(param);
        VADERID_MCStartWork();
        library.m_started = true;
        return library;
    }
    ~CVaderLibrary() { Reset(); }
    CVaderLibrary(CVaderLibrary&& other) noexcept : m_started(std::exchange(other.m_started, false)) {}
    CVaderLibrary& operator=(CVaderLibrary&& other) noexcept
    {
        if (this != &other) {
            if (other.m_started)
                m_started = false; // replaced by the newer one
            else
                Reset();
            m_started = std::exchange(other.m_started, false);
        }
        return *this;
    }
    CVaderLibrary(const CVaderLibrary&) = delete;
    CVaderLibrary& operator=(const CVaderLibrary&) = delete;

    bool IsStarted() const { return m_started; }
    // Stops the command channel, then ends the library (logging out and
    // waiting for its threads). Nothing when it holds no start.
    void Reset()
    {
        if (!std::exchange(m_started, false))
            return;
        VADERID_MCStopWork();
        VADERID_UnInitialize();
    }

private:
    bool m_started = false;
};

// The login to the directory server (VADERID_LoginDirSvr) and its logout
// (VADERID_LogoutDirSvr).
class CDirLogin {
public:
    CDirLogin() = default;
    // The login a window started and handed on with Release: this owner
    // logs it out.
    static CDirLogin TakeRunning()
    {
        CDirLogin login;
        login.m_active = true;
        return login;
    }
    ~CDirLogin() { Reset(); }
    CDirLogin(CDirLogin&& other) noexcept : m_active(std::exchange(other.m_active, false)) {}
    CDirLogin& operator=(CDirLogin&& other) noexcept
    {
        if (this != &other) {
            if (other.m_active)
                m_active = false; // replaced by the newer one
            else
                Reset();
            m_active = std::exchange(other.m_active, false);
        }
        return *this;
    }
    CDirLogin(const CDirLogin&) = delete;
    CDirLogin& operator=(const CDirLogin&) = delete;

    // Starts logging in (a login under way is stopped first by the library);
    // the outcome comes through the login status callback. The library's
    // result: 1 when no socket could be made. The owner logs out either way.
    int LogIn(const char* address, int port, const char* company, const char* user, const char* password, int noRelogin,
              int passwordIsDigest)
    {
        m_active = true;
        return VADERID_LoginDirSvr(address, port, company, user, password, noRelogin, passwordIsDigest);
    }
    bool IsActive() const { return m_active; }
    // Logs out (stopping the login thread). Nothing when it holds no login.
    void Reset()
    {
        if (std::exchange(m_active, false))
            VADERID_LogoutDirSvr();
    }
    // Hands the running login on without logging out: the next owner takes
    // it with TakeRunning.
    void Release() { m_active = false; }

private:
    bool m_active = false;
};

// One registration of a callback the library keeps one of (the login status,
// the login's pushed data, the server's messages); going or Reset registers
// no callback in its place. A null function registers nothing.
template <typename Callback, int (*RegisterFn)(void*, Callback)>
class CVaderRegistration {
public:
    CVaderRegistration() = default;
    CVaderRegistration(void* user, Callback function) : m_registered(function != nullptr)
    {
        if (m_registered)
            RegisterFn(user, function);
    }
    ~CVaderRegistration() { Reset(); }
    CVaderRegistration(CVaderRegistration&& other) noexcept : m_registered(std::exchange(other.m_registered, false)) {}
    CVaderRegistration& operator=(CVaderRegistration&& other) noexcept
    {
        if (this != &other) {
            if (other.m_registered)
                m_registered = false; // replaced by the newer one
            else
                Reset();
            m_registered = std::exchange(other.m_registered, false);
        }
        return *this;
    }
    CVaderRegistration(const CVaderRegistration&) = delete;
    CVaderRegistration& operator=(const CVaderRegistration&) = delete;

    bool IsRegistered() const { return m_registered; }
    void Reset()
    {
        if (std::exchange(m_registered, false))
            RegisterFn(nullptr, nullptr);
    }

private:
    bool m_registered = false;
};

// The login status callback (VADERID_RegLoginMsg).
using CLoginMsgRegistration = CVaderRegistration<LoginMsgCallback, &VADERID_RegLoginMsg>;
// The callback of the data the server pushes on the login channel
// (VADERID_RegLoginData).
using CLoginDataRegistration = CVaderRegistration<LoginDataCallback, &VADERID_RegLoginData>;
// The callback of the server's own messages on the command channel
// (VADERID_MCRegMsgCB).
using CServerMessageRegistration = CVaderRegistration<MngCmdMsgCallback, &VADERID_MCRegMsgCB>;
