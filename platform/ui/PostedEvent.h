// Typed posts: how a library thread or a later step hands a payload to an
// object on another thread (or to itself, on a later turn of the loop).
//
// A payload is a value or an owner (std::unique_ptr<T>, with the deleter
// its kind needs). PostTo(target, payload) posts it in an event to the
// target; on the target's thread the target's event() hands the event to
// DeliverPosted, which calls the target's OnPosted overload for exactly the
// payload's type. The handler is chosen when the post is compiled: a post
// of a type the target has no OnPosted(T) for does not compile (no
// conversion picks a near handler), so a payload always reaches a handler
// of its type.
//
// The event owns its payload: a handler that takes an owner keeps it; an
// event never delivered (the target was destroyed first, or the program
// ended) destroys its payload with it. A post that does not happen (a null
// target) leaves the payload with the caller, which frees it as it goes.
//
// A receiver declares its handlers (private ones befriend CPostedAccess)
// and takes posts in event():
//
//     bool CMine::event(QEvent* event)
//     {
//         return DeliverPosted(event) || QObject::event(event);
//     }
//     void CMine::OnPosted(std::unique_ptr<Record> record);
//     void CMine::OnPosted(LoginStatus status);
//
// PostTo may be called from any thread while the target exists; a target
// another thread may destroy meanwhile is reached through the live-target
// registry (LiveTargets.h), which posts under its lock.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

// The one posted event type; what it carries is typed by the post.
class CPostedEvent : public QEvent {
public:
    CPostedEvent() : QEvent(EventType()) {}
    CPostedEvent(const CPostedEvent&) = delete;
    CPostedEvent& operator=(const CPostedEvent&) = delete;

    // The event type, registered once.
    static QEvent::Type EventType();

    // Hands the payload to the target's handler (once).
    virtual void Deliver() = 0;
    // The payload's type, for diagnostics.
    virtual const std::type_info& PayloadType() const = 0;
};

// How a post reaches a receiver's handler, private ones included (a
// receiver with private handlers declares `friend class CPostedAccess;`).
class CPostedAccess {
public:
    // Exactly `void OnPosted(T)` of Receiver (or of a base): the member
    // pointer's type must match, so no conversion picks a near handler.
    template <class Receiver, class T>
    static constexpr bool HasHandler()
    {
        return requires
        {
            static_cast<void (Receiver::*)(T)>(&Receiver::OnPosted);
        };
    }

    template <class Receiver, class T>
    static void Call(Receiver& receiver, T&& payload)
    {
        receiver.OnPosted(std::forward<T>(payload));
    }
};

// True when a payload of type T may be posted to a Receiver: it is a
// QObject with a handler `void OnPosted(T)`.
template <class Receiver, class T>
concept PostableTo = std::is_base_of_v<QObject, Receiver> && std::is_move_constructible_v<T> &&
    CPostedAccess::HasHandler<Receiver, T>();

// The event of one receiver type and one payload type.
template <class Receiver, class T>
class CPostedPayload final : public CPostedEvent {
public:
    CPostedPayload(Receiver* target, T payload) : m_target(target), m_payload(std::move(payload)) {}

    void Deliver() override
    {
        if (m_delivered)
            return;
        m_delivered = true;
        CPostedAccess::Call<Receiver, T>(*m_target, std::move(m_payload));
    }
    const std::type_info& PayloadType() const override { return typeid(T); }
    // What the event carries, before delivery.
    const T& Payload() const { return m_payload; }

private:
    Receiver* m_target; // the object the event is posted to
    T m_payload;
    bool m_delivered = false;
};

// Posts payload to target: true when posted (the payload moved into the
// event; an owner is moved, never copied); false for a null target, the
// payload left with the caller.
template <class Receiver, class T>
requires PostableTo<Receiver, std::remove_cvref_t<T>> && std::is_constructible_v<std::remove_cvref_t<T>, T &&> bool
PostTo(Receiver* target, T&& payload)
{
    using Payload = std::remove_cvref_t<T>;
    if (!target)
        return false;
    QCoreApplication::postEvent(target, new CPostedPayload<Receiver, Payload>(target, std::forward<T>(payload)));
    return true;
}

// A target that takes payloads of the types Ts, whatever its class: what a
// lower floor holds to post to a window it does not know. Made from a
// Receiver* only when the receiver has a handler for each of Ts, so the
// check stays at compile time; Post takes exactly one of Ts. A null target
// (default) posts nothing. Copyable; read and set like the pointer it holds.
template <class... Ts>
class CPostTarget {
public:
    CPostTarget() = default;
    template <class Receiver>
    requires(PostableTo<Receiver, Ts>&&...)
        CPostTarget(Receiver* target) // NOLINT(google-explicit-constructor): a receiver is a target
        : m_target(target), m_posts{&PostAs<Receiver, Ts>...}
    {
    }

    // Posts payload: true when posted; false for a null target, the
    // payload left with the caller.
    template <class U>
    requires(std::is_same_v<std::remove_cvref_t<U>, Ts> || ...) &&
        std::is_constructible_v<std::remove_cvref_t<U>, U&&> bool Post(U&& payload) const
    {
        using T = std::remove_cvref_t<U>;
        if (!m_target)
            return false;
        std::get<void (*)(QObject*, T &&)>(m_posts)(m_target, T(std::forward<U>(payload)));
        return true;
    }
    explicit operator bool() const { return m_target != nullptr; }
    QObject* Object() const { return m_target; }

private:
    template <class Receiver, class T>
    static void PostAs(QObject* target, T&& payload)
    {
        PostTo(static_cast<Receiver*>(target), std::move(payload));
    }

    QObject* m_target = nullptr;
    std::tuple<void (*)(QObject*, Ts&&)...> m_posts{};
};

// The payload an event carries to a Receiver as T, null when the event is
// no such post or was delivered: for a watcher of the event stream (a
// soak's counter), never for a receiver.
template <class Receiver, class T>
const T* PostedPayloadOf(const QEvent* event)
{
    if (!event || event->type() != CPostedEvent::EventType())
        return nullptr;
    const auto* posted = dynamic_cast<const CPostedPayload<Receiver, T>*>(event);
    return posted ? &posted->Payload() : nullptr;
}

// Delivers a posted event to the handler of its payload's type: true when
// the event was one (the receiver's event() returns it), false otherwise.
bool DeliverPosted(QEvent* event);
