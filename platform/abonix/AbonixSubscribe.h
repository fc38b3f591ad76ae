// The subscriptions of our subscription library: alarm, running-data and
// transparent-data subscriptions of a set of devices, each a handle with
// its own connection to the login server and its own worker thread
// (CAbonixSubscription; the protocol is in PROTOCOL.md).
//
// Each pushed record reaches the registered function as three values:
// the payload pointer, its length in bytes and the value of its Data
// frame, then the object given at registration. The payload is valid only
// during the call.
//
// Threads: every function may be called from any thread; the data
// function runs on the subscription's worker.
#pragma once

#include "platform/abonix/AbonixDataFunction.h"

// Subscription kinds.
constexpr int kAbonixRunning = 2;
constexpr int kAbonixAlarm = 3;
constexpr int kAbonixTransparent = 4;

// Creates a subscription of the kind; 0, or 1 (null handle) for a bad kind.
int ABX_CreateSubscribe(void** handle, int kind);
// Stops and frees it; 1 for null.
int ABX_DestroySubscribe(void* handle);
// The login server to connect to; 1 for null.
int ABX_SetServer(void* handle, const char* address, int port);
// count entries of 36 bytes (id-no[32], u32 0); null and 0 for none.
int ABX_SetDevices(void* handle, const void* entries, int count);
int ABX_SetDataFunction(void* handle, void* object, AbonixDataFunction function);
// 0 when the worker started; 1 for null or when it runs already.
int ABX_StartSubscribe(void* handle);
// 0 when a worker was stopped; 1 for null or when none ran.
int ABX_StopSubscribe(void* handle);
