// The 60 PAVREL_ exports: handle checks and dispatch to the objects.
#include "common/CLiveHandles.h"
#include "player/include/Pavrel.h"
#include "player/src/AudioObjects.h"
#include "player/src/CBasePlayer.h"
#include "player/src/CPlayerFile.h"
#include "player/src/CPlayerStream.h"
#include "player/src/CRecWriter.h"

#include <new>

// What a PAVREL_HANDLE points to. It gets at most one player in its life: the open calls refuse a
// handle that has one, and only PAVREL_ClosePlayHandle deletes it. The kind must match the
// player's real type, because the casts and the deletion rely on it.
struct _tagPlayHandle {
    int kind = 0; // 0 file player, 1 stream player (0 until a player is attached)
    CBasePlayer* player = nullptr;
    void* window = nullptr; // set before a player is attached, handed to it at open
};

namespace {

// These are the values of _tagPlayHandle::kind. kFilePlayer equals the field's default, so the
// kind alone does not tell a file player from a handle without a player.
constexpr int kFilePlayer = 0;
constexpr int kStreamPlayer = 1;

// The handles and objects handed out and not closed, with their kind. A
// closed (a second close included), foreign, other-kind or null one answers
// -1 and is never touched.
enum class Kind { PlayHandle, Writer, Reader, Capture, Encoder, AudioPlayer };
// One registry serves all kinds of objects. Each open call adds its object once it is ready to be
// handed out, and each close call takes it out before deleting it.
CLiveHandles<Kind> g_live;

void AddLive(const void* p, Kind kind)
{
    g_live.Add(p, kind);
}
bool IsLive(const void* p, Kind kind)
{
    return g_live.IsLive(p, kind);
}
// Removes a live one; false when it was not live.
bool TakeLive(const void* p, Kind kind)
{
    // The close calls delete only after a true answer here, so a second close of the same pointer
    // stops before it touches the object.
    return g_live.Take(p, kind);
}

// Turns a handle from the host into one that may be dereferenced, or null. The lookup uses only
// the pointer's value, so it must come before any access to the handle's fields.
PAVREL_HANDLE Live(PAVREL_HANDLE h)
{
    return IsLive(h, Kind::PlayHandle) ? h : nullptr;
}
// Null covers both a handle that is not live and a live one without a player yet; the exports
// answer -1 to either.
CBasePlayer* AnyPlayer(PAVREL_HANDLE h)
{
    h = Live(h);
    return h ? h->player : nullptr;
}
// The test of the kind is what makes the downcast valid. A file player's handle gives null, so
// stream calls on it answer -1.
CPlayerStream* StreamPlayer(PAVREL_HANDLE h)
{
    h = Live(h);
    return h && h->player && h->kind == kStreamPlayer ? static_cast<CPlayerStream*>(h->player) : nullptr;
}
// The test of the player matters here: a fresh handle already has kind 0, the file kind, while its
// player is still null.
CPlayerFile* FilePlayer(PAVREL_HANDLE h)
{
    h = Live(h);
    return h && h->player && h->kind == kFilePlayer ? static_cast<CPlayerFile*>(h->player) : nullptr;
}

// The cast checks nothing. Call it only after IsLive or TakeLive has accepted the pointer with the
// kind that belongs to T.
template <typename T>
T* Object(void* p)
{
    return static_cast<T*>(p);
}

} // namespace

extern "C" {

// ---- library

PAVREL_API int PAVREL_Initialize(void)
{
    // There is no library state to set up, and no export here checks that this was called.
    return 0;
}
PAVREL_API int PAVREL_UnInitialize(void)
{
    return 0;
}

// The length is a constant and needs no handle. A null pointer is skipped and still answers 0.
PAVREL_API int PAVREL_GetFileHeadLength(int* length)
{
    if (length)
        *length = 512;
    return 0;
}

// The two settings belong to no handle: they are stored once for the process, and a later call
// replaces them.
PAVREL_API int PAVREL_SetDDrawParam(int rgb, int d3d)
{
    DisplaySettings::rgb = rgb;
    DisplaySettings::d3d = d3d;
    return 0;
}

// ---- handles and both players

PAVREL_API int PAVREL_OpenPlayHandle(PAVREL_HANDLE* out)
{
    if (!out)
        return -1;
    // The nothrow form turns a failed allocation into the -1 of the C interface instead of an
    // exception that would leave an extern "C" function.
    auto* h = new (std::nothrow) _tagPlayHandle;
    if (!h)
        return -1;
    // The handle has to be registered before the host uses it, since the other calls refuse one
    // that is not in g_live.
    AddLive(h, Kind::PlayHandle);
    *out = h;
    return 0;
}

// Deletes the player together with its handle, whether or not the stream or file was closed
// before. The handle leaves the registry first, so later calls with it answer -1.
PAVREL_API int PAVREL_ClosePlayHandle(PAVREL_HANDLE h)
{
    if (!TakeLive(h, Kind::PlayHandle))
        return -1;
    // Deletion goes through the concrete type named by the kind. A handle that never got a player
    // has kind 0 and a null pointer, and deleting null does nothing.
    if (h->kind == kStreamPlayer)
        delete static_cast<CPlayerStream*>(h->player);
    else
        delete static_cast<CPlayerFile*>(h->player);
    delete h;
    return 0;
}

// Forwards to a player of either kind and returns its result from the enclosing export, so no
// statement after the macro runs. The call text is pasted behind the arrow, with its arguments
// taken from the export's own parameters. The do-while makes the whole a single statement that
// ends with the semicolon of its user.
#define PAVREL_ANY(h, call)                                                                                            \
    do {                                                                                                               \
        CBasePlayer* player = AnyPlayer(h);                                                                            \
        if (!player)                                                                                                   \
            return -1;                                                                                                 \
        return player->call;                                                                                           \
    } while (0)

PAVREL_API int PAVREL_SetPlayWnd(PAVREL_HANDLE h, void* window)
{
    // Hosts set the window before they open the stream or file: the handle
    // keeps it for the player it gets.
    if (!Live(h))
        return -1;
    // Stored even when a player is attached, but read back only when a stream or file is opened.
    h->window = window;
    // Having no player is not an error here, unlike in the calls that go through AnyPlayer: the
    // window waits in the handle and the answer is 0.
    if (h->player)
        h->player->SetPlayWnd(window);
    return 0;
}

PAVREL_API int PAVREL_AdjustedWndRect(PAVREL_HANDLE h)
{
    CBasePlayer* player = AnyPlayer(h);
    if (!player)
        return -1;
    // The answer is 0 once a player is found, whatever the player does with the call, which is why
    // PAVREL_ANY is not used.
    player->AdjustedWndRect();
    return 0;
}

PAVREL_API int PAVREL_Pause(PAVREL_HANDLE h, int pause)
{
    PAVREL_ANY(h, Pause(pause));
}
PAVREL_API int PAVREL_SetPlayRate(PAVREL_HANDLE h, int rate)
{
    PAVREL_ANY(h, SetPlayRate(rate));
}

// When the handle is refused, the value behind ms stays as it was; otherwise the player fills it
// in and the answer is 0.
PAVREL_API int PAVREL_GetPlayTime(PAVREL_HANDLE h, int* ms)
{
    CBasePlayer* player = AnyPlayer(h);
    if (!player)
        return -1;
    player->GetPlayTime(ms);
    return 0;
}

PAVREL_API int PAVREL_SetPlayTime(PAVREL_HANDLE h, int ms)
{
    PAVREL_ANY(h, SetPlayTime(ms));
}
PAVREL_API int PAVREL_PlaySound(PAVREL_HANDLE h)
{
    PAVREL_ANY(h, PlaySound());
}
PAVREL_API int PAVREL_StopSound(PAVREL_HANDLE h)
{
    PAVREL_ANY(h, StopSound());
}
PAVREL_API int PAVREL_SetVolume(PAVREL_HANDLE h, int volume)
{
    PAVREL_ANY(h, SetVolume(volume));
}
PAVREL_API int PAVREL_SetDecCallBack(PAVREL_HANDLE h, void* user, DecCallBack cb)
{
    PAVREL_ANY(h, SetDecCallBack(user, cb));
}
PAVREL_API int PAVREL_SetUsrDataBack(PAVREL_HANDLE h, void* user, UsrDataBack cb)
{
    PAVREL_ANY(h, SetUsrDataBack(user, cb));
}
PAVREL_API int PAVREL_SetDisplayCallBack(PAVREL_HANDLE h, void* user, DisplayCallBack cb)
{
    PAVREL_ANY(h, SetDisplayCallBack(user, cb));
}
PAVREL_API int PAVREL_CaptureBMP(PAVREL_HANDLE h, const char* path)
{
    PAVREL_ANY(h, CaptureBMP(path));
}
PAVREL_API int PAVREL_CaptureJPEG(PAVREL_HANDLE h, const char* path)
{
    PAVREL_ANY(h, CaptureJPEG(path));
}
PAVREL_API int PAVREL_FlashWnd(PAVREL_HANDLE h)
{
    PAVREL_ANY(h, Flash());
}

// ---- stream player

PAVREL_API int PAVREL_OpenStream(PAVREL_HANDLE h, int, int, int bytes)
{
    // One renderer serves every display setting: there is no device to probe
    // for and no setting to turn off.
    if (!Live(h) || h->player)
        return -1;
    auto* player = new (std::nothrow) CPlayerStream;
    if (!player)
        return -1;
    // From here the handle owns the player. The kind is set along with it, because StreamPlayer
    // and the deletion in PAVREL_ClosePlayHandle both choose by it.
    h->player = player;
    h->kind = kStreamPlayer;
    // A window set earlier reaches the player before the stream opens. Without this step the call
    // made before opening would be lost.
    if (h->window)
        player->SetPlayWnd(h->window);
    player->OpenStream(bytes);
    return 0;
}

// Like PAVREL_ANY, but a handle with a file player, or with none, answers -1.
#define PAVREL_STREAM(h, call)                                                                                         \
    do {                                                                                                               \
        CPlayerStream* player = StreamPlayer(h);                                                                       \
        if (!player)                                                                                                   \
            return -1;                                                                                                 \
        return player->call;                                                                                           \
    } while (0)

PAVREL_API int PAVREL_SetStreamMode(PAVREL_HANDLE h, int mode)
{
    PAVREL_STREAM(h, SetStreamMode(mode));
}
PAVREL_API int PAVREL_InputStreamData(PAVREL_HANDLE h, const uint8_t* data, int length)
{
    PAVREL_STREAM(h, InputStreamData(data, length));
}
PAVREL_API int PAVREL_InputFrameData(PAVREL_HANDLE h, const uint8_t* data, int length, uint32_t tag, uint32_t timeLow,
                                     uint32_t timeHigh)
{
    PAVREL_STREAM(h, InputFrameData(data, length, tag, timeLow, timeHigh));
}
// Closes the stream but leaves the player attached. Another PAVREL_OpenStream or PAVREL_OpenFile
// on this handle is therefore refused, while the other stream calls still reach the same player.
PAVREL_API int PAVREL_CloseStream(PAVREL_HANDLE h)
{
    PAVREL_STREAM(h, CloseStream());
}
PAVREL_API int PAVREL_GetVideoFrameNum(PAVREL_HANDLE h, int* count)
{
    PAVREL_STREAM(h, GetVideoFrameNum(count));
}
PAVREL_API int PAVREL_ResetStream(PAVREL_HANDLE h)
{
    PAVREL_STREAM(h, ResetStream());
}
PAVREL_API int PAVREL_GetSourceBufferRemain(PAVREL_HANDLE h, int* bytes)
{
    PAVREL_STREAM(h, GetSourceBufferRemain(bytes));
}
PAVREL_API int PAVREL_SetDelayTime(PAVREL_HANDLE h, int lowMs, int highMs)
{
    PAVREL_STREAM(h, SetDelayTime(lowMs, highMs));
}

PAVREL_API int PAVREL_SearchFrame(PAVREL_HANDLE h, const uint8_t* data, int length, int, int)
{
    if (!StreamPlayer(h))
        return -1;
    if (data && length > 0)
        (void)CMediaParse::FindMagic(data, static_cast<uint32_t>(length));
    return 1;
}

// ---- file player

PAVREL_API int PAVREL_OpenFile(PAVREL_HANDLE h, const char* path)
{
    // The order matters: the player field is read only after Live has accepted the handle. A
    // handle that already has a player of either kind is refused.
    if (!Live(h) || h->player)
        return -1;
    auto* player = new (std::nothrow) CPlayerFile;
    if (!player)
        return -1;
    // The player is attached before the file is opened, so it stays with the handle when the
    // opening fails. PAVREL_ClosePlayHandle then deletes it, and a new attempt needs a new handle.
    h->player = player;
    h->kind = kFilePlayer;
    if (h->window)
        player->SetPlayWnd(h->window);
    // Every non-zero result of the player becomes -1, so the host does not learn the reason for a
    // failure.
    return player->OpenFile(path) == 0 ? 0 : -1;
}

// The file player's counterpart of PAVREL_STREAM: a handle with a stream player, or with none,
// answers -1.
#define PAVREL_FILE(h, call)                                                                                           \
    do {                                                                                                               \
        CPlayerFile* player = FilePlayer(h);                                                                           \
        if (!player)                                                                                                   \
            return -1;                                                                                                 \
        return player->call;                                                                                           \
    } while (0)

// As with streams, the player stays attached after the file is closed, so this handle cannot open
// a second file.
PAVREL_API int PAVREL_CloseFile(PAVREL_HANDLE h)
{
    PAVREL_FILE(h, CloseFile());
}
PAVREL_API int PAVREL_GetFileInfo(PAVREL_HANDLE h, _tagPlayFileInfo* out)
{
    PAVREL_FILE(h, GetFileInfo(out));
}
PAVREL_API int PAVREL_Play(PAVREL_HANDLE h)
{
    PAVREL_FILE(h, Play());
}
PAVREL_API int PAVREL_Stop(PAVREL_HANDLE h)
{
    PAVREL_FILE(h, Stop());
}
PAVREL_API int PAVREL_OneByOne(PAVREL_HANDLE h)
{
    PAVREL_FILE(h, OneByOne());
}
PAVREL_API int PAVREL_SetEndCallBack(PAVREL_HANDLE h, void* user, EndCallBack cb)
{
    PAVREL_FILE(h, SetEndCallBack(user, cb));
}

// ---- writer and reader

PAVREL_API int PAVREL_OpenWriter(PAVREL_WRITER* out, const char* path)
{
    if (!out)
        return -1;
    auto* writer = new (std::nothrow) CRecWriter;
    if (!writer)
        return -1;
    // A writer that could not create its file was never registered, so no close call could reach
    // it and it has to be deleted here. The value behind out is left alone.
    if (writer->Open(path) != 0) {
        delete writer;
        return -1;
    }
    // The address registered is the one handed out; the cast below changes only its type, so later
    // lookups find it.
    AddLive(writer, Kind::Writer);
    *out = reinterpret_cast<PAVREL_WRITER>(writer);
    return 0;
}

// Only checks the writer; both numbers are ignored. The picture size in the file comes from the
// first key frame instead.
PAVREL_API int PAVREL_SetFileHead(PAVREL_WRITER writer, int, int)
{
    return IsLive(writer, Kind::Writer) ? 0 : -1;
}

// Answers -1 for a writer that is not live and -2 for a failed write. A 0 does not prove that the
// frame is in the file, since frames before the first key frame are dropped with 0 too. The last
// two arguments are ignored.
PAVREL_API int PAVREL_WriteFrame(PAVREL_WRITER writer, const uint8_t* data, int length, uint32_t tag, uint32_t timeLow,
                                 uint32_t timeHigh, int, int)
{
    if (!IsLive(writer, Kind::Writer))
        return -1;
    return Object<CRecWriter>(writer)->WriteFrame(data, length, tag, timeLow, timeHigh);
}

PAVREL_API int PAVREL_CloseWriter(PAVREL_WRITER writer)
{
    if (!TakeLive(writer, Kind::Writer))
        return -1;
    auto* w = Object<CRecWriter>(writer);
    // Closed explicitly because the destructor would discard the result, and -2 is how the host
    // learns that the file is incomplete. The writer is deleted either way, so a failed close
    // cannot be repeated.
    const int r = w->Close();
    delete w;
    return r;
}

PAVREL_API int PAVREL_OpenReader(PAVREL_READER* out, const char* path)
{
    if (!out)
        return -1;
    auto* reader = new (std::nothrow) CRecReader;
    if (!reader)
        return -1;
    // Fails when the file opens neither as AVI nor as a record container. The reader is not
    // registered yet and is deleted here.
    if (reader->Open(path) != 0) {
        delete reader;
        return -1;
    }
    AddLive(reader, Kind::Reader);
    *out = reinterpret_cast<PAVREL_READER>(reader);
    return 0;
}

// For a live reader the answer is 0 even when out is null; nothing is written then.
PAVREL_API int PAVREL_ReadFileInfo(PAVREL_READER reader, _tagPlayFileInfo* out)
{
    if (!IsLive(reader, Kind::Reader))
        return -1;
    return Object<CRecReader>(reader)->ReadFileInfo(out);
}

PAVREL_API int PAVREL_ReadTimeOffset(PAVREL_READER reader, int, int)
{
    return IsLive(reader, Kind::Reader) ? 0 : -1;
}

PAVREL_API int PAVREL_CloseReader(PAVREL_READER reader)
{
    if (!TakeLive(reader, Kind::Reader))
        return -1;
    // The destructor closes the file, and there is no result to pass on as there is for a writer.
    delete Object<CRecReader>(reader);
    return 0;
}

// ---- audio

PAVREL_API int PAVREL_OpenAudioCapture(PAVREL_CAPTURE* out, void* user, CaptureCallBack callback)
{
    if (!out)
        return -1;
    auto* capture = new (std::nothrow) CAudioCapture;
    if (!capture)
        return -1;
    // Only a capture that opened is registered, so a failed one is deleted on the spot and the
    // value behind out is not changed.
    if (!capture->Open(callback, user)) {
        delete capture;
        return -1;
    }
    AddLive(capture, Kind::Capture);
    *out = reinterpret_cast<PAVREL_CAPTURE>(capture);
    return 0;
}

PAVREL_API int PAVREL_CloseAudioCapture(PAVREL_CAPTURE capture)
{
    // Taking the capture out first means that a repeated close answers -1 while this one is still
    // closing the object.
    if (!TakeLive(capture, Kind::Capture))
        return -1;
    auto* c = Object<CAudioCapture>(capture);
    c->Close();
    delete c;
    return 0;
}

PAVREL_API int PAVREL_OpenAudioEncoder(PAVREL_ENCODER* out, int codec)
{
    if (!out)
        return -1;
    auto* encoder = new (std::nothrow) CAudioEncoder;
    if (!encoder)
        return -1;
    if (!encoder->Open(codec)) {
        delete encoder;
        return -1;
    }
    AddLive(encoder, Kind::Encoder);
    *out = reinterpret_cast<PAVREL_ENCODER>(encoder);
    return 0;
}

PAVREL_API int PAVREL_AudioEncoderHead(PAVREL_ENCODER encoder, _tagAudioHead* out, int* length)
{
    if (!IsLive(encoder, Kind::Encoder) || !out)
        return -1;
    Object<CAudioEncoder>(encoder)->GetHead(out, length);
    return 0;
}

// Encodes PCM into the packet at out. On entry outLength may hold the room there, which limits how
// much the encoder may write; the encoder is given the same pointer for its answer.
PAVREL_API int PAVREL_AudioEncoderFrame(PAVREL_ENCODER encoder, const uint8_t* pcm, int length, _tagAudioPacket* out,
                                        int* outLength)
{
    if (!IsLive(encoder, Kind::Encoder) || !out)
        return -1;
    auto* e = Object<CAudioEncoder>(encoder);
    // Only whole blocks count: PCM for two and a half blocks gives 2, and a zero or negative
    // length gives 0, which leaves room for the header alone.
    const int blocks = length > 0 ? length / kVoicePcmBlockBytes : 0;
    const int needed = kAudioPacketHeaderBytes + blocks * e->FrameBytes();
    // A given room smaller than the packet header, or a null pointer, counts as no room given, and
    // the caller's buffer must then hold the full packet. Otherwise the smaller value wins: with
    // five frames to write and room for the header and three, the capacity is the header and three
    // frames.
    const int capacity = outLength && *outLength >= kAudioPacketHeaderBytes ? std::min(*outLength, needed) : needed;
    e->EncodeFrames(pcm, length, reinterpret_cast<uint8_t*>(out), capacity, outLength);
    return 0;
}

PAVREL_API int PAVREL_CloseAudioEncoder(PAVREL_ENCODER encoder)
{
    if (!TakeLive(encoder, Kind::Encoder))
        return -1;
    delete Object<CAudioEncoder>(encoder);
    return 0;
}

PAVREL_API int PAVREL_OpenAudioPlayer(PAVREL_AUDIOPLAYER* out)
{
    if (!out)
        return -1;
    auto* player = new (std::nothrow) CAudioPlayer;
    if (!player)
        return -1;
    // As with the other objects, registration waits for a successful open, so every live audio
    // player has been opened.
    if (!player->Open()) {
        delete player;
        return -1;
    }
    AddLive(player, Kind::AudioPlayer);
    *out = reinterpret_cast<PAVREL_AUDIOPLAYER>(player);
    return 0;
}

// Checks the kind as well as the pointer, which makes the cast in Object valid, then returns the
// player's own result from the enclosing export.
#define PAVREL_AUDIO(p, call)                                                                                          \
    do {                                                                                                               \
        if (!IsLive(p, Kind::AudioPlayer))                                                                             \
            return -1;                                                                                                 \
        return Object<CAudioPlayer>(p)->call;                                                                          \
    } while (0)

PAVREL_API int PAVREL_InputAudioHead(PAVREL_AUDIOPLAYER p, const _tagAudioHead* head, int length)
{
    PAVREL_AUDIO(p, InputAudioHead(head, length));
}
// The last two arguments are ignored; the player gets only the packet and its length.
PAVREL_API int PAVREL_InputAudioData(PAVREL_AUDIOPLAYER p, const _tagAudioPacket* data, int length, int, int)
{
    PAVREL_AUDIO(p, InputAudioData(data, length));
}
PAVREL_API int PAVREL_SetAudioMode(PAVREL_AUDIOPLAYER p, int timed, int thresholdMs)
{
    PAVREL_AUDIO(p, SetAudioMode(timed, thresholdMs));
}
PAVREL_API int PAVREL_PlayAudioSound(PAVREL_AUDIOPLAYER p, int on)
{
    PAVREL_AUDIO(p, PlayAudioSound(on));
}
PAVREL_API int PAVREL_SetAudioVolume(PAVREL_AUDIOPLAYER p, int volume)
{
    PAVREL_AUDIO(p, SetAudioVolume(volume));
}
PAVREL_API int PAVREL_ResetAudioPlayer(PAVREL_AUDIOPLAYER p)
{
    PAVREL_AUDIO(p, ResetAudioPlayer());
}

PAVREL_API int PAVREL_CloseAudioPlayer(PAVREL_AUDIOPLAYER p)
{
    // Once the player is out of the registry, new calls with this pointer answer -1, even while
    // the closing below is still under way.
    if (!TakeLive(p, Kind::AudioPlayer))
        return -1;
    auto* player = Object<CAudioPlayer>(p);
    player->Close();
    delete player;
    return 0;
}
}
