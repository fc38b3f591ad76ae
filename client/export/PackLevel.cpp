#include "client/export/PackLevel.h"

#include <dlfcn.h>
#include <minizip/zip.h>

namespace {

constexpr int kCallersLevel = -2; // none set: the caller's own
thread_local int t_level = kCallersLevel;

using OpenPart = int (*)(zipFile, const char*, const zip_fileinfo*, const void*, uInt, const void*, uInt, const char*,
                         int, int, int, int, int, int, const char*, uLong, uLong, uLong, int);

// minizip's own function, found once after this program in the order the
// dynamic linker searches.
OpenPart NextOpenPart()
{
    static const OpenPart next = reinterpret_cast<OpenPart>(dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    return next;
}

} // namespace

// Every part minizip packs is opened here (libxlsxwriter calls this one;
// minizip's shorter forms call it too): the part is deflated at the level
// a CPackLevel of this thread set, or at the caller's. Every program that
// links this library exports it through a dynamic list (PackLevel.dynlist),
// so the dynamic linker finds it before minizip's; the build checks both
// that the writer imports it and that the program exports it.
extern "C" __attribute__((visibility("default"))) int
zipOpenNewFileInZip4_64(zipFile file, const char* filename, const zip_fileinfo* zipfi, const void* extrafieldLocal,
                        uInt sizeExtrafieldLocal, const void* extrafieldGlobal, uInt sizeExtrafieldGlobal,
                        const char* comment, int method, int level, int raw, int windowBits, int memLevel, int strategy,
                        const char* password, uLong crcForCrypting, uLong versionMadeBy, uLong flagBase, int zip64)
{
    const OpenPart next = NextOpenPart();
    if (!next)
        return ZIP_INTERNALERROR;
    if (t_level != kCallersLevel && method == Z_DEFLATED && !raw)
        level = t_level;
    return next(file, filename, zipfi, extrafieldLocal, sizeExtrafieldLocal, extrafieldGlobal, sizeExtrafieldGlobal,
                comment, method, level, raw, windowBits, memLevel, strategy, password, crcForCrypting, versionMadeBy,
                flagBase, zip64);
}

CPackLevel::CPackLevel(int level) : m_before(t_level)
{
    t_level = level;
}

CPackLevel::~CPackLevel()
{
    t_level = m_before;
}
