/*
 * Moves recorded video from a server session to a decoder through a bounded ring, so that the two
 * can run at different speeds. OnData stores arriving frames in the ring; FeedPass, run by the
 * feeder thread or by the caller, takes them out and offers them to the decoder through
 * OfferFrame. The same pass carries out a requested seek and holds or releases the server by the
 * ring's fill. Start builds the ring and decoder before it opens the session, and Stop takes
 * things down in the reverse direction, feeder first.
 */
#include "client/recsearch/CPlaybackEngine.h"

#include <cstring>

CPlaybackEngine::CPlaybackEngine(IPlaybackBackend* backend) : m_backend(backend), m_feed(kFeedBytes) {}

CPlaybackEngine::~CPlaybackEngine()
{
    Stop();
}

bool CPlaybackEngine::Start(const PlaybackRequest& r, bool feederThread)
{
    Stop();
    {
        CAutoLock lock(&m_lock);
        m_ring.Create(kRingFrames, kRingBytes);
        m_hasPending = false;
        m_waitKey = true;
        m_serverHeld = false;
        m_peakUsed = 0;
        m_lost = 0;
        m_fed = 0;
        m_endSecond = r.endSecond;
        m_decoder.Reset(m_backend->CreateDecoder(r.window, r.speedStep, this, &CPlaybackEngine::UserDataThunk));
    }
    m_seekSecond = -1;
    // Opened outside the lock, because OnData takes it on the session's thread; by now the ring
    // and decoder exist for the first frame.
    m_session.Reset(m_backend->OpenSession(this, &CPlaybackEngine::MsgThunk, &CPlaybackEngine::DataThunk));
    if (m_session)
        m_backend->StartSession(m_session.Get(), r.idNo.c_str(), r.channel, r.year, r.month, r.day, r.beginSecond,
                                r.endSecond);
    if (feederThread)
        m_feeder.StartThread([this]() -> uint32_t {
            while (!m_feeder.WaitStopEvent(kPassMs))
                FeedPass();
            return 0;
        });
    return static_cast<bool>(m_session);
}

void CPlaybackEngine::Stop()
{
    // The feeder ends before the session and the decoder go.
    m_feeder.StopThread(INFINITE);
    // Closed before the lock is taken, so a data callback still waiting in OnData can get the lock
    // and finish.
    m_session.Reset();
    CAutoLock lock(&m_lock);
    m_decoder.Reset();
    m_hasPending = false;
    m_ring.Reset();
}

void CPlaybackEngine::RequestSeek(int secondOfDay)
{
    m_seekSecond = secondOfDay;
}

void CPlaybackEngine::Pause(bool pause)
{
    if (m_decoder)
        m_backend->Pause(m_decoder.Get(), pause ? 1 : 0);
}

void CPlaybackEngine::SetSpeed(int step)
{
    if (m_decoder)
        m_backend->SetSpeed(m_decoder.Get(), step);
}

uint32_t CPlaybackEngine::PlayTimeMs() const
{
    if (!m_decoder)
        return 0;
    const uint32_t ms = m_backend->GetPlayTime(m_decoder.Get());
    // With an end second of 3600, the end marker's time is reported as 3600000 ms.
    return ms == kPlaybackNoPlayTimeMs ? static_cast<uint32_t>(m_endSecond) * 1000 : ms;
}

int32_t CPlaybackEngine::RingUsedBytes()
{
    return m_ring.GetUsedSize();
}

void CPlaybackEngine::FeedPass()
{
    CAutoLock lock(&m_lock);
    // Taking and clearing in one step means a request made during this pass stays for the next; of
    // several requests between passes, the last wins.
    const int seek = m_seekSecond.exchange(-1);
    if (seek >= 0 && m_decoder) {
        m_backend->ResetBuffer(m_decoder.Get());
        m_backend->SetPlayTime(m_decoder.Get(), static_cast<uint32_t>(seek) * 1000);
        // Frames after the jump may depend on ones never decoded, so feeding resumes at a key
        // frame.
        m_waitKey = true;
        m_ring.Reset();
        m_hasPending = false;
        if (m_session)
            m_backend->ControlSession(m_session.Get(), 0, seek);
    }
    const int32_t freeBytes = m_ring.GetFreeSize();
    const int32_t waiting = m_ring.GetFrameCount();
    if (m_session) {
        // The two thresholds lie apart so the server is not toggled on each pass: held above
        // 5242880 bytes or 6000 frames waiting, it is released once both fall below 2097152 bytes
        // and 3000 frames.
        if ((freeBytes < kHoldBelowFree || waiting > kHoldAboveFrames) && !m_serverHeld) {
            m_backend->ControlSession(m_session.Get(), 1, 1);
            m_serverHeld = true;
        } else if (freeBytes > kReleaseAboveFree && waiting < kReleaseBelowFrames && m_serverHeld) {
            m_backend->ControlSession(m_session.Get(), 1, 0);
            m_serverHeld = false;
        }
    }
    // One frame a pass would cap the feed at 100 frames a second: offer
    // until the decoder refuses one, the ring is empty or enough went.
    for (int n = 0; n < kFramesPerPass; ++n) {
        if (m_hasPending) {
            if (!OfferFrame(m_pending))
                return;
            m_hasPending = false;
            continue;
        }
        _tagFrameHead head;
        if (!m_ring.GetFrame(&head, m_feed.data(), kFeedBytes))
            return;
        if (!OfferFrame(head)) {
            // The head is enough to keep: the payload stays in m_feed, which must not be
            // overwritten until the decoder takes it.
            m_pending = head;
            m_hasPending = true;
            return;
        }
    }
}

bool CPlaybackEngine::OfferFrame(const _tagFrameHead& head)
{
    // Counts as taken, so the ring still drains without a decoder.
    if (!m_decoder)
        return true;
    if (m_waitKey) {
        if (head.kind != kPlaybackKeyTag)
            return true; // dropped until the next key frame
        m_waitKey = false;
    }
    const int type = m_backend->ConvertFrameType(head.kind);
    const int result =
        m_backend->InputFrame(m_decoder.Get(), m_feed.data(), head.length, type, static_cast<uint32_t>(head.timeStamp),
                              static_cast<uint32_t>(head.timeStamp >> 32));
    if (result == -3)
        return false;
    ++m_fed;
    return true;
}

void CPlaybackEngine::OnData(const void* subHeader, int subHeaderLength, const void* data, int length)
{
    // A zero length with null data passes, since that is the end marker.
    if (!subHeader || subHeaderLength < 16 || length < 0 || (length > 0 && !data))
        return;
    // A frame the feed buffer cannot hold could never reach the decoder.
    if (length > kFeedBytes) {
        ++m_lost;
        return;
    }
    uint32_t words[4];
    memcpy(words, subHeader, sizeof(words));
    _tagFrameHead head;
    head.kind = words[0];
    head.length = length; // what arrived, not what the sub-header claims
    // The end marker gets 25 hours, later than any second of a day; otherwise words 1 (high) and 0
    // (low) give 4294967296 microseconds.
    head.timeStamp = length == 0 ? kPlaybackEndStampUs : (uint64_t{words[3]} << 32 | words[2]);
    CAutoLock lock(&m_lock);
    if (!m_ring.PutFrame(&head, data)) {
        ++m_lost;
        return;
    }
    const int32_t used = m_ring.GetUsedSize();
    if (used > m_peakUsed)
        m_peakUsed = used;
}

void CPlaybackEngine::OnUserData(const void* data, int length, uint32_t tag)
{
    // The decoder front end hands over the frame type it was given for the
    // frame (its user-data type) rather than the stream's tag.
    if ((tag != kPlaybackUserDataTag && tag != kDecoderUserDataType) || length <= 0)
        return;
    PlaybackUserData block;
    if (!ReadPlaybackUserData(data, static_cast<size_t>(length), &block))
        return;
    if (block.hasSpeed) {
        // Integer tenths: 605 becomes 60.
        m_speedTenths = block.speed / 10;
        m_speedMiles = block.miles;
    }
    if (block.hasGps && m_onPosition)
        m_onPosition(block.gps);
}

void CPlaybackEngine::DataThunk(const void* subHeader, int subHeaderLength, const void* data, int length, void* user)
{
    static_cast<CPlaybackEngine*>(user)->OnData(subHeader, subHeaderLength, data, length);
}

void CPlaybackEngine::MsgThunk(int type, int value, void* user)
{
    auto* self = static_cast<CPlaybackEngine*>(user);
    if (self->m_onState)
        self->m_onState(type, value);
}

void CPlaybackEngine::UserDataThunk(const void* data, int length, uint32_t tag, uint32_t, uint32_t, void* user)
{
    static_cast<CPlaybackEngine*>(user)->OnUserData(data, length, tag);
}
