// The windows that library callbacks may post to.
//
// A callback gets its window back as the untyped user value the library was
// handed, and may run on a library thread while the window is being
// destroyed. A window registers itself (CLiveTarget) while it can take posts
// and takes itself out first when it goes. A registration takes a number
// never used again, and the library is handed that number as its user value
// (CLiveTarget::User()), never the window's address: PostToLiveTarget looks
// the number up and posts under one lock, so a post either reaches the
// window registered under it or does not happen, also when a new window was
// made at the address of one that went (its number is another). When
// nothing was posted the caller still owns the payload and frees it.
//
// A request whose window may drop it and ask again takes a registration of
// its own for each request: a late reply of a dropped request finds no
// window.
//
// Every post is typed (PostedEvent.h) and names the receiver's class: it
// reaches the registered object only when that object was registered as
// that class, so a user value of one class never hands a payload to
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

// Registers target as the class classKey names under a new number (never
// 0, never used again); Unregister takes a number out.
uintptr_t Register(QObject* target, const void* classKey);
void Unregister(uintptr_t number);

// Runs post(target) under the registry's lock when a target of the class
// is registered under the number user carries; false when none.
bool WithTarget(const void* user, const void* classKey, void (*post)(QObject*, void*), void* context);

} // namespace livetargets

// One registration of a window (or a request) as a live target: made where
// the window can take posts, it takes the window out when it goes, at
// Release (which a window's destructor calls first) or when another is
// moved over it. Move-only; an empty one registers nothing.
class CLiveTarget {
public:
    CLiveTarget() = default;
    // A new number whose posts reach target as a Receiver: typed posts to a
    // Receiver reach it, posts naming another class do not.
    template <class Receiver>
    requires std::is_base_of_v<QObject, Receiver>
    explicit CLiveTarget(Receiver* target)
        : m_number(livetargets::Register(static_cast<QObject*>(target), livetargets::ClassKey<Receiver>()))
    {
    }
    ~CLiveTarget() { Release(); }
    CLiveTarget(CLiveTarget&& other) noexcept : m_number(other.m_number) { other.m_number = 0; }
    CLiveTarget& operator=(CLiveTarget&& other) noexcept;
    CLiveTarget(const CLiveTarget&) = delete;
    CLiveTarget& operator=(const CLiveTarget&) = delete;

    // The user value to hand the library with a callback that posts here:
    // the number as a pointer-sized value (null when none is registered).
    void* User() const { return reinterpret_cast<void*>(m_number); }
    // The number (0: none).
    uintptr_t Number() const { return m_number; }
    explicit operator bool() const { return m_number != 0; }
    // Takes the number out: posts to it no longer happen.
    void Release();

private:
    uintptr_t m_number = 0;
};

// Posts payload to the Receiver registered under the number a callback's
// user value carries, under the registry's lock: true when posted (the
// payload moved into the event); false when the number is no longer
// registered (or names another class), the payload left with the caller.
template <class Receiver, class T>
requires PostableTo<Receiver, std::remove_cvref_t<T>> && std::is_constructible_v<std::remove_cvref_t<T>, T &&> bool
PostToLiveTarget(const void* user, T&& payload)
{
    auto post = [](QObject* target, void* context) {
        livetargets::PostToFound<Receiver>(target, std::forward<T>(*static_cast<std::remove_reference_t<T>*>(context)));
    };
    return livetargets::WithTarget(user, livetargets::ClassKey<Receiver>(), post, &payload);
}
