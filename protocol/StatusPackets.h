// The vehicle status and online polls (main type 2, TCP).
//
// Both requests carry u32 count, u32 0 and count id-nos of 32 bytes. The
// status reply (command 14) holds count 84-byte status rows (id-no and the
// first 52 bytes of the status block) followed by count flag bytes, one
// per device in request order; the client widens each row to the 132-byte
// running record. The online reply (command 36) holds count 68-byte
// service records.
//
// A reply of any other length than the request's count asks for is
// refused: nothing of it is handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

constexpr uint8_t kPollMainType = 2;
constexpr uint16_t kStatusPollCommand = 13;
constexpr uint16_t kStatusPollReply = 14;
constexpr uint16_t kOnlinePollCommand = 35;
constexpr uint16_t kOnlinePollReply = 36;

constexpr size_t kStatusRowBytes = 84;       // id-no[32] + 52 status bytes
constexpr size_t kVehicleRunningBytes = 132; // id-no[32] + 100-byte status block
constexpr size_t kVehicleOnlineBytes = 68;
constexpr size_t kPollRequestHeaderBytes = 8;

// idNos: count id-nos of 32 bytes each.
std::vector<uint8_t> BuildPollRequest(const void* idNos, uint32_t count);
// The server side: the id-no texts of a poll request; false when the
// count reaches beyond the body.
bool ParsePollRequest(const void* body, size_t length, std::vector<std::string>* idNos);

// Memory whose new elements a resize leaves as they are, for a buffer every
// byte of which is written next: a block of megabytes is not zeroed first
// only to be overwritten.
template <class T>
struct UnzeroedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnzeroedAllocator<U>;
    };
    UnzeroedAllocator() = default;
    template <class U>
    explicit UnzeroedAllocator(const UnzeroedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using StatusBlock = std::vector<uint8_t, UnzeroedAllocator<uint8_t>>;

// The client side of a status reply for count devices: a block of count
// 132-byte records (bytes 84-131 of each zero) followed by the count flag
// bytes, every byte written. False, leaving block empty, unless count > 0
// and the body is exactly 85 bytes per device.
bool WidenStatusReply(const void* body, size_t length, uint32_t count, StatusBlock* block);
// Whether an online reply holds exactly count 68-byte records (count > 0).
bool IsWholeOnlineReply(size_t length, uint32_t count);
