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
// PostTo is for the target's own thread (a post to itself for a later turn
// of the loop) or a caller that owns the target. Any other thread reaches
// its target through the live-target registry, which posts under its lock:
// a CPostTarget (below), or LiveTargets.h for a callback's user value.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdint>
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
    // target: a Receiver, or one whose destruction began (the event is then
    // removed undelivered); taken as the Receiver only at delivery.
    CPostedPayload(QObject* target, T payload) : m_target(target), m_payload(std::move(payload)) {}

    void Deliver() override
    {
        if (m_delivered)
            return;
        m_delivered = true;
        CPostedAccess::Call<Receiver, T>(*static_cast<Receiver*>(m_target), std::move(m_payload));
    }
    const std::type_info& PayloadType() const override { return typeid(T); }
    // What the event carries, before delivery.
    const T& Payload() const { return m_payload; }

private:
    QObject* m_target; // the object the event is posted to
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
    QObject* object = target;
    QCoreApplication::postEvent(object, new CPostedPayload<Receiver, Payload>(object, std::forward<T>(payload)));
    return true;
}

namespace livetargets {

// Posts payload to the object the registry found for a Receiver. The
// object is not taken as a Receiver here: a registered object may be in
// its destruction (its own class's part already gone), and then the event
// is removed undelivered.
template <class Receiver, class T>
void PostToFound(QObject* target, T&& payload)
{
    using Payload = std::remove_cvref_t<T>;
    QCoreApplication::postEvent(target, new CPostedPayload<Receiver, Payload>(target, std::forward<T>(payload)));
}

// The registry's number of target: made on the first call for an object,
// the same for every later one, never used again once the object is
// destroyed (taken out when it emits destroyed(), before its posted events
// are removed; so nothing may disconnect every connection of a receiver's
// signals, QObject::disconnect() without arguments, as Qt's own watchers
// of destroyed() require). 0 for null.
uint64_t HandleOf(QObject* target);
// Runs post(target, context) under the registry's lock while the object of
// handle lives; false when it is gone (or handle is 0).
bool WithHandle(uint64_t handle, void (*post)(QObject*, void*), void* context);

} // namespace livetargets

// A target that takes payloads of the types Ts, whatever its class: what a
// lower floor or another thread holds to post to a window it does not own.
// Made from a Receiver* only when the receiver has a handler for each of
// Ts, so the check stays at compile time; Post takes exactly one of Ts.
//
// It holds the receiver's number in the live-target registry, not the
// receiver: Post looks the number up and posts under the registry's lock,
// so a post either reaches the living receiver (its event then owns the
// payload) or, once the receiver is destroyed, does not happen and leaves
// the payload with the caller, which frees it. No holder has to be told
// that the receiver went. A null target (default) posts nothing. Copyable;
// any thread.
template <class... Ts>
class CPostTarget {
public:
    CPostTarget() = default;
    template <class Receiver>
    requires(PostableTo<Receiver, Ts>&&...)
        CPostTarget(Receiver* target) // NOLINT(google-explicit-constructor): a receiver is a target
        : m_handle(livetargets::HandleOf(target)), m_posts{&PostAs<Receiver, Ts>...}
    {
    }

    // Posts payload: true when posted; false for a null target or one
    // destroyed, the payload left with the caller.
    template <class U>
    requires(std::is_same_v<std::remove_cvref_t<U>, Ts> || ...) &&
        std::is_constructible_v<std::remove_cvref_t<U>, U&&> bool Post(U&& payload) const
    {
        using T = std::remove_cvref_t<U>;
        if (!m_handle)
            return false;
        struct Context {
            void (*post)(QObject*, T&&);
            std::remove_reference_t<U>* payload;
        } context{std::get<void (*)(QObject*, T &&)>(m_posts), &payload};
        auto post = [](QObject* target, void* raw) {
            auto* call = static_cast<Context*>(raw);
            call->post(target, T(std::forward<U>(*call->payload)));
        };
        return livetargets::WithHandle(m_handle, post, &context);
    }
    // True when made from a receiver (which may have gone since).
    explicit operator bool() const { return m_handle != 0; }
    // The receiver's registry number, 0 for none.
    uint64_t Handle() const { return m_handle; }

private:
    template <class Receiver, class T>
    static void PostAs(QObject* target, T&& payload)
    {
        livetargets::PostToFound<Receiver>(target, std::move(payload));
    }

    uint64_t m_handle = 0;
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
