// The windows that library callbacks may post to.
//
// A callback gets its window as an untyped user pointer and may run on a
// library thread while the window is being destroyed. A window registers
// itself (user pointer and object, as its class) while it can take posts
// and takes itself out first when it goes; PostToLiveTarget looks the user
// pointer up and posts under one lock, so a post either reaches a
// registered window or does not happen. When nothing was posted the caller
// still owns the payload and frees it.
//
// Every post is typed (PostedEvent.h) and names the receiver's class: it
// reaches the registered object only when that object was registered as
// that class, so a user pointer of one class never hands a payload to
// another.
//
// Any thread.
#pragma once

#include "platform/ui/PostedEvent.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

class QObject;

namespace livetargets {

// A key per receiver class, compared when a typed post looks its target up.
template <class Receiver>
const void* ClassKey()
{
    static const char key = 0;
    return &key;
}

// Registers (target not null) or unregisters (null) the object of a user
// pointer as the class classKey names.
void SetTarget(const void* user, QObject* target, const void* classKey);

// Runs post(target) under the registry's lock when a target of the class
// is registered for user (or for the request number user); false when none.
bool WithTarget(const void* user, const void* classKey, void (*post)(QObject*, void*), void* context);
bool WithRequest(const void* user, const void* classKey, void (*post)(QObject*, void*), void* context);

} // namespace livetargets

// Registers target for user as a Receiver: typed posts to a Receiver reach
// it, posts naming another class do not.
template <class Receiver>
requires std::is_base_of_v<QObject, Receiver>
void SetLiveTarget(const void* user, Receiver* target)
{
    livetargets::SetTarget(user, target, livetargets::ClassKey<Receiver>());
}
// Takes the window of user out: posts to user no longer happen.
inline void SetLiveTarget(const void* user, std::nullptr_t)
{
    livetargets::SetTarget(user, nullptr, nullptr);
}

// Posts payload to the Receiver registered for user, under the registry's
// lock: true when posted (the payload moved into the event); false when no
// Receiver is registered, the payload left with the caller.
template <class Receiver, class T>
requires PostableTo<Receiver, std::remove_cvref_t<T>> && std::is_constructible_v<std::remove_cvref_t<T>, T &&> bool
PostToLiveTarget(const void* user, T&& payload)
{
    auto post = [](QObject* target, void* context) {
        livetargets::PostToFound<Receiver>(target, std::forward<T>(*static_cast<std::remove_reference_t<T>*>(context)));
    };
    return livetargets::WithTarget(user, livetargets::ClassKey<Receiver>(), post, &payload);
}

// Registers a window as live target for its lifetime: made where the window
// can take posts, it takes the window out when it goes (or at Release,
// which a window's destructor calls first).
class CLiveTarget {
public:
    template <class Receiver>
    CLiveTarget(const void* user, Receiver* target) : m_user(user)
    {
        SetLiveTarget(user, target);
    }
    ~CLiveTarget() { Release(); }
    void Release()
    {
        if (m_user)
            SetLiveTarget(m_user, nullptr);
        m_user = nullptr;
    }
    CLiveTarget(const CLiveTarget&) = delete;
    CLiveTarget& operator=(const CLiveTarget&) = delete;

private:
    const void* m_user;
};

// The same registry keyed by request: a request whose window may drop it
// and ask again hands the library a number (as its user pointer) rather
// than the window. Each registration takes a new number, never used again,
// so a late reply of a dropped request finds no window; the number names
// the window and the class its replies are posted to it as.
//
// CLiveRequest owns one number: registered when it is made (Register),
// taken out when it goes or at Reset. Move-only.
class CLiveRequest {
public:
    CLiveRequest() = default;
    ~CLiveRequest() { Reset(); }
    CLiveRequest(CLiveRequest&& other) noexcept : m_number(other.m_number) { other.m_number = 0; }
    CLiveRequest& operator=(CLiveRequest&& other) noexcept;
    CLiveRequest(const CLiveRequest&) = delete;
    CLiveRequest& operator=(const CLiveRequest&) = delete;

    // A new number whose replies are posted, typed, to target as a Receiver.
    template <class Receiver>
    requires std::is_base_of_v<QObject, Receiver>
    static CLiveRequest Register(Receiver* target)
    {
        return Register(static_cast<QObject*>(target), livetargets::ClassKey<Receiver>());
    }
    // The number (0: none), the library's user pointer as
    // reinterpret_cast<void*>(Number()).
    uintptr_t Number() const { return m_number; }
    void* User() const { return reinterpret_cast<void*>(m_number); }
    explicit operator bool() const { return m_number != 0; }
    // Takes the number out: its replies are no longer posted.
    void Reset();

private:
    static CLiveRequest Register(QObject* target, const void* classKey);

    uintptr_t m_number = 0;
};

// Posts payload to the Receiver registered for the request's number (a
// callback's user pointer), under the registry's lock: true when posted;
// false when the number is no longer registered (or names another class),
// the payload left with the caller.
template <class Receiver, class T>
requires PostableTo<Receiver, std::remove_cvref_t<T>> && std::is_constructible_v<std::remove_cvref_t<T>, T &&> bool
PostToLiveRequest(const void* user, T&& payload)
{
    auto post = [](QObject* target, void* context) {
        livetargets::PostToFound<Receiver>(target, std::forward<T>(*static_cast<std::remove_reference_t<T>*>(context)));
    };
    return livetargets::WithRequest(user, livetargets::ClassKey<Receiver>(), post, &payload);
}
