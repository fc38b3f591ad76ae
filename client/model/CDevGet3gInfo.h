// One data-flow statistics request of a dialog: sends the read command for
// a device and posts its reply to the owner as a NetFlowReply (the reply,
// owned by the post: given back when the handler lets it go, or with the
// event when it is never delivered; and the request it answers). Not a
// singleton.
#pragma once

#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <functional>
#include <string>
#include <utility>

class CDevGet3gInfo;
class CVDvsDevice;

// The answer of one read: the library's reply and the request it answers
// (only compared, never followed: the owner finds its own request by it).
struct NetFlowReply {
    CMngCmdMsgPtr message;
    const CDevGet3gInfo* request = nullptr;
};

class CDevGet3gInfo {
public:
    // Where the replies go: an object with a handler OnPosted(NetFlowReply).
    using Owner = CPostTarget<NetFlowReply>;

    CDevGet3gInfo() = default;
    virtual ~CDevGet3gInfo();
    CDevGet3gInfo(const CDevGet3gInfo&) = delete;
    CDevGet3gInfo& operator=(const CDevGet3gInfo&) = delete;

    // Nothing without a device; the result of the send otherwise.
    int Start(CVDvsDevice* device, Owner owner);
    // Start in two steps: the device's id-no taken on the model's thread,
    // the read sent later from any thread (1 when nothing was prepared).
    void Prepare(CVDvsDevice* device, Owner owner);
    int Send();
    // Called on the library's thread after each reply is posted to the
    // owner, while the request still holds its handle (an owner that keeps
    // a window of reads out sends the next one from there, and may take and
    // give back the handle). Set before the read is sent.
    void SetAnswered(std::function<void()> answered) { m_answered = std::move(answered); }
    // Gives the request handle back.
    void Release();
    // The handle, now the caller's: given back when the caller's owner goes
    // (empty when none is held).
    CCommandRequestHandle TakeHandle() { return std::move(m_handle); }

    static void OnReplyCB(_IDNMngCmdMsg* message, void* user);
    // Posts the reply to the owner; without an owner it is given back at once.
    void PostReply(_IDNMngCmdMsg* message);

private:
    CCommandRequestHandle m_handle;
    CVDvsDevice* m_device = nullptr;
    Owner m_owner;
    std::string m_idno;
    std::function<void()> m_answered;
};
