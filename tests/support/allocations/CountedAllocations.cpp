// The replacement operators below pair malloc with free; GCC, seeing them inlined, takes the
// free for one of a new expression's memory.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include "support/allocations/CountedAllocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

// GCC names the address sanitizer by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define QUILLMERE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLMERE_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};

}  // namespace

namespace TestSupport {

bool CountsAllocations() {
#if defined(QUILLMERE_ADDRESS_SANITIZER)
    return false;
#else
    return true;
#endif
}

void CountAllocations(bool counting) {
    t_counting = counting;
}

long AllocationsCounted() {
    return g_allocations;
}

}  // namespace TestSupport

#if !defined(QUILLMERE_ADDRESS_SANITIZER)
void* operator new(std::size_t size) {
    if (t_counting)
        ++g_allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
#endif
