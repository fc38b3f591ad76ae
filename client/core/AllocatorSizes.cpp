#include "client/core/AllocatorSizes.h"

#include <malloc.h>

// Left to itself, glibc raises two sizes as the program runs: the size from
// which a block gets pages of its own (to the largest such block freed so
// far) and the free space it keeps at the top of a heap rather than give it
// back (twice that). Each re-login after a lost link builds 10,000 vehicles'
// lists on a loader thread and frees them; with the raised sizes that left
// megabytes free but resident in one thread heap after another, and the
// client grew at every lost link. From the first re-login on, fixed sizes
// keep blocks of 4 MB and more on pages of their own and hand a heap's freed
// top back once it reaches 4 MB (the start keeps glibc's own: it builds
// faster with them). Not less: a thread heap's top is handed back by the
// free that grows it past that size, so with glibc's 128 KB freeing a list
// of 10,000 records from its end gave pages back at nearly every block, a
// system call each: seconds of one thread's time.
void FixAllocatorSizes()
{
#ifdef __GLIBC__
    constexpr int kOwnPagesFromBytes = 4 * 1024 * 1024;
    constexpr int kKeptHeapTopBytes = 4 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kOwnPagesFromBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptHeapTopBytes);
#endif
}

// The loader built the new device list on its own thread, in memory the
// allocator would otherwise keep after the old list and the loaded copy are
// gone: tens of megabytes at 10,000 devices, every lost link.
void ReturnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
