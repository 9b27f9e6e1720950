/*
 * Checks small core records and settings: a result holder with separate value and error slots,
 * event arguments that refuse null or take any float, a replaceable platform query and an asset
 * constant. Most cases build their own objects and touch nothing else. The platform case works
 * through static setters, so each of its expectations depends on the setter calls made just before
 * it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/ApplicationPlatformInfo.h"
#include "core/AsyncResult.h"
#include "core/ColliderEventArgs.h"
#include "core/FloatEventArgs.h"
#include "core/NetworkErrorInfo.h"
#include "core/Texture2DEventArgs.h"
#include "core/VrConstants.h"
#include "platform/engine/Application.h"

namespace {

using namespace Corvane::Core;

TEST(AsyncResultTest, HasErrorOnlyOnceAnErrorIsStored) {
    AsyncResult<std::string, std::shared_ptr<NetworkErrorInfo>> result;
    EXPECT_FALSE(result.HasError());
    result.SetResult("body");
    EXPECT_FALSE(result.HasError());
    auto error = std::make_shared<NetworkErrorInfo>();
    error->NetworkErrorMessage = "Couldn't connect to server";
    result.SetError(error);
    EXPECT_TRUE(result.HasError());
    EXPECT_EQ(result.Error()->NetworkErrorMessage, "Couldn't connect to server");
}

TEST(AsyncResultTest, AValueErrorCountsWhenItDiffersFromTheDefault) {
    AsyncResult<int, int> result;
    EXPECT_FALSE(result.HasError());
    // With a plain int as error type there is no null to look for: 0, the default int, reads as no
    // error, while 404 differs from it and counts.
    result.SetError(404);
    EXPECT_TRUE(result.HasError());
}

TEST(EventArgsTest, NullObjectsAreRejectedNamingTheParameter) {
    try {
        ColliderEventArgs args(nullptr);
        // Reached only if the constructor returns normally; FAIL() then ends the test before the
        // texture half runs.
        FAIL() << "a null collider was accepted";
    } catch (const Engine::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "collider");
    }
    try {
        Texture2DEventArgs args(nullptr);
        FAIL() << "a null texture was accepted";
    } catch (const Engine::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "texture");
    }
}

TEST(EventArgsTest, FloatArgumentsHoldAnyValue) {
    // Both -3.5 and 0.25 are exact in binary floating point, so plain equality is enough.
    FloatEventArgs args(-3.5f);
    EXPECT_EQ(args.Value(), -3.5f);
    args.SetValue(0.25f);
    EXPECT_EQ(args.Value(), 0.25f);
}

TEST(ApplicationPlatformInfoTest, DefaultFollowsThePlatformAndAReplacementAnswersInstead) {
    Engine::Application::SetPlatform(Engine::RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(ApplicationPlatformInfo::Info()->IsMobile());
    // Info() is asked again after the switch, so a default that kept its first answer would fail
    // here.
    Engine::Application::SetPlatform(Engine::RuntimePlatform::Android);
    EXPECT_TRUE(ApplicationPlatformInfo::Info()->IsMobile());

    struct AlwaysMobile : ApplicationPlatformInfo {
        bool IsMobile() const override { return true; }
    };
    // LinuxPlayer gave false from the default above, so the true expected below can only come from
    // the replacement.
    Engine::Application::SetPlatform(Engine::RuntimePlatform::LinuxPlayer);
    ApplicationPlatformInfo::SetInfo(std::make_shared<AlwaysMobile>());
    EXPECT_TRUE(ApplicationPlatformInfo::Info()->IsMobile());
}

TEST(VrConstantsTest, BundleExtension) {
    EXPECT_STREQ(VrConstants::ASSET_BUNDLE_EXTENSION, ".unity3d");
}

}  // namespace
