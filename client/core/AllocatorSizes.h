// The heap allocator's sizes across the re-logins after a lost link, and
// handing freed memory back once a re-login's lists are gone.
#pragma once

// From the first re-login on: fixed sizes from which blocks get pages of
// their own and at which a heap's freed top is handed back.
void FixAllocatorSizes();
// Hands the free memory the allocator keeps back to the system.
void ReturnFreedMemory();
