#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <vector>

#include "FrameTest.h"
#include "platform/engine/Component.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneObject.h"

namespace EngineTests {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

long ResidentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What a model's meshes and textures are to the heap: many blocks, each small enough to come
// from the heap rather than a mapping of its own, touched so they are resident.
class Hoard final : public Engine::Component {
  public:
    void Fill(size_t bytes) {
        constexpr size_t kBlock = 64 << 10;
        for (size_t held = 0; held < bytes; held += kBlock)
            _blocks.push_back(std::make_unique<std::vector<char>>(kBlock, 1));
    }

  private:
    std::vector<std::unique_ptr<std::vector<char>>> _blocks;
};

using UnusedAssets = FrameTest;

TEST_F(UnusedAssets, MemoryOfObjectsDestroyedBeforeTheRequestGoesBackOnceTheyAreReleased) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer's allocator holds freed memory in quarantine";
    constexpr long kHoardKilobytes = 64 << 10;
    auto* owner = Engine::SceneObject::Create("model");
    owner->AddComponent<Hoard>()->Fill(static_cast<size_t>(kHoardKilobytes) << 10);
    // Above the hoard in the heap: freeing the hoard alone cannot shrink the heap from its top,
    // only a hand-back returns its pages.
    const auto pin = std::make_unique<std::vector<char>>(4096, 1);
    Frame();
    const long held = ResidentKilobytes();

    // As a model's release asks: its objects destroyed, then the unused assets unloaded, while
    // the objects are only marked and still hold their memory.
    Engine::Destroy(owner);
    Engine::Resources::UnloadUnusedAssets();
    Frames(3);

    EXPECT_LT(ResidentKilobytes(), held - kHoardKilobytes * 3 / 4)
        << "of " << kHoardKilobytes << " kB freed, the process still holds most";
}

}  // namespace
}  // namespace EngineTests
