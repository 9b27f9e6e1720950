/*
 * Pins down which release steps a DisposableEntity runs, in what order and how often, for an
 * explicit Dispose and for plain destruction. The steps go into a vector owned by the test, which
 * is declared before the entity so that it can still be written to and read once the entity is
 * gone.
 */
#include "core/DisposableEntity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the release steps it runs, in order.
class RecordingEntity final : public DisposableEntity {
  public:
    explicit RecordingEntity(std::vector<std::string>& steps) : _steps(steps) {}
    // Called from this destructor because virtual calls made once the base destructor is running
    // no longer reach the overrides below.
    ~RecordingEntity() override { ReleaseOnDestruction(); }

  protected:
    void DisposeManagedObjects() override {
        _steps.push_back("managed");
        DisposableEntity::DisposeManagedObjects();
    }
    void DisposeUnmanagedObjects() override { _steps.push_back("unmanaged"); }

  private:
    std::vector<std::string>& _steps;
};

TEST(DisposableEntityTest, DisposeReleasesManagedThenUnmanagedOnceAndNotAgainOnDestruction) {
    std::vector<std::string> steps;
    {
        RecordingEntity entity(steps);
        EXPECT_FALSE(entity.Disposed());
        entity.Dispose();
        entity.Dispose();
        EXPECT_TRUE(entity.Disposed());
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"managed", "unmanaged"}));
}

TEST(DisposableEntityTest, EntityDestroyedWithoutDisposeReleasesOnlyUnmanagedMembers) {
    std::vector<std::string> steps;
    { RecordingEntity entity(steps); }
    EXPECT_EQ(steps, (std::vector<std::string>{"unmanaged"}));
}

}  // namespace
