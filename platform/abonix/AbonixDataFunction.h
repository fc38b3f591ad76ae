// The function a subscription hands each pushed record to (AbonixSubscribe.h
// says when it runs): the payload pointer, its length in bytes and the value
// of its Data frame, then the object given at registration. The payload is
// valid only during the call.
#pragma once

#include <cstdint>

using AbonixDataFunction = void (*)(uintptr_t payload, uintptr_t length, uintptr_t value, void* object);
