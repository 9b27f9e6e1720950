#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <vector>

#include "DigestTestData.h"
#include "security/Crc32.h"
#include "security/Crc64.h"
#include "security/MD5.h"
#include "security/SHA256.h"

// Every allocation of this test binary goes through here, so that a test can see the largest one
// made while a digest runs. Each test case runs in its own process. (The compiler, seeing the
// replacements inlined, would take their malloc and free for a mismatch with new and delete.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<bool> watching = false;
std::atomic<size_t> largestAllocation = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (watching.load(std::memory_order_relaxed)) {
        size_t largest = largestAllocation.load();
        while (size > largest && !largestAllocation.compare_exchange_weak(largest, size)) {
        }
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace {

using namespace Corvane::Core::Security;

// Hashing reads the input where it lies: nothing the size of the input is ever allocated.
class DigestMemoryTest : public testing::Test {
  protected:
    template <typename Hashing>
    size_t LargestAllocationDuring(Hashing hashing) {
        largestAllocation = 0;
        watching = true;
        hashing();
        watching = false;
        return largestAllocation;
    }

    static constexpr size_t INPUT_SIZE = 16 << 20;
    static constexpr size_t MOST_ALLOWED = 64 << 10;
    std::vector<uint8_t> input = std::vector<uint8_t>(INPUT_SIZE, 0x5A);
};

TEST_F(DigestMemoryTest, TheWatchSeesAnAllocation) {
    EXPECT_GE(LargestAllocationDuring([&] { std::vector<uint8_t> copy(input); }), INPUT_SIZE);
}

TEST_F(DigestMemoryTest, NoDigestCopiesItsInput) {
    for (DigestPath path : {DigestPath::Fastest, DigestPath::Portable}) {
        EXPECT_LT(LargestAllocationDuring([&] { MD5::Calculate(input); }), MOST_ALLOWED);
        EXPECT_LT(LargestAllocationDuring([&] { Crc32(path).ComputeChecksum(input); }),
                  MOST_ALLOWED);
        EXPECT_LT(LargestAllocationDuring([&] { Crc64::ComputeChecksum(input, 0, path); }),
                  MOST_ALLOWED);
        EXPECT_LT(LargestAllocationDuring([&] {
                      SHA256 hasher(path);
                      hasher.AddData(input, 0, input.size());
                      hasher.GetHash();
                  }),
                  MOST_ALLOWED);
    }
}

TEST_F(DigestMemoryTest, HashFileReadsTheStreamInPieces) {
    std::istringstream stream(std::string(input.begin(), input.end()));
    EXPECT_LT(LargestAllocationDuring([&] { SHA256::HashFile(stream); }), MOST_ALLOWED);
}

}  // namespace
