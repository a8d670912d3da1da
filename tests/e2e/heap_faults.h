// For tests only: the global operator new and delete, every form of them, replaced by ones
// that count the allocations and refuse the one a test names, as a heap that has run out
// refuses it: the throwing forms throw std::bad_alloc, the nothrow forms give nullptr. A
// program linked with heap_faults.cpp meets the failure wherever it allocates, in the
// suite's code, the standard library's or the terminal layer's, with no switch in the
// program itself.
#pragma once

namespace heapfaults {

// The allocations made since the program started, before main too.
long Allocations();

// From the next allocation on, the n-th one (1: the next) is refused, and with `heapFull`
// every one after it as well; n = 0 refuses none.
void RefuseFrom(long n, bool heapFull);

// How many allocations were refused since the last RefuseFrom.
long Refused();

}  // namespace heapfaults
