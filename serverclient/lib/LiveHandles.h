// The handles the library has handed out and not taken back, each with its
// family: the class its family's exports take (a query session, a
// configuration download, a data-server receiver or sender, a file search,
// the status poll, a subscription). Every export that takes a handle looks
// it up first: a closed (a second close included), foreign, other-family or
// null handle, or one of its family but not of the class the export needs,
// answers 1 and is never touched.
//
// A close while another thread's call on the same handle runs is the
// host's error, as before; the check is against stale and foreign handles.
#pragma once

#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace brevant {

void AddLiveHandle(const void* handle, std::type_index family);
bool IsLiveHandle(const void* handle, std::type_index family);
// Removes a live handle of that family; false when it was none.
bool TakeLiveHandle(const void* handle, std::type_index family);

// Registers object, handed out as its Family pointer, and returns it.
template <class Family, class T>
T* Live(T* object)
{
    if (object)
        AddLiveHandle(static_cast<Family*>(object), typeid(Family));
    return object;
}

// A live handle of Family whose object is a T.
template <class Family, class T = Family>
bool IsLive(const void* handle)
{
    if (!IsLiveHandle(handle, typeid(Family)))
        return false;
    if constexpr (std::is_same_v<T, Family>)
        return true;
    else
        return dynamic_cast<T*>(static_cast<Family*>(const_cast<void*>(handle))) != nullptr;
}

template <class Family>
bool TakeLive(const void* handle)
{
    return TakeLiveHandle(handle, typeid(Family));
}

} // namespace brevant
