#pragma once

#include <utility>

// Counts the heap allocations a thread makes, through replacements of the global operators new
// and delete. A test binary that links this counts every allocation of its process, so it is
// linked only into binaries of their own.
namespace TestSupport {

// Whether this build counts: under AddressSanitizer the allocator is the sanitizer's, and
// replacing some of its operators would pair its allocations with our frees inside the GL driver.
bool CountsAllocations();

// Starts and stops counting the calling thread's allocations (not the GL driver's workers').
void CountAllocations(bool counting);
long AllocationsCounted();

// The allocations `work` makes on this thread.
template <class Work>
long AllocationsOf(Work&& work) {
    const long before = AllocationsCounted();
    CountAllocations(true);
    std::forward<Work>(work)();
    CountAllocations(false);
    return AllocationsCounted() - before;
}

}  // namespace TestSupport
