/*
 * Checks the registry of virtual axes that CrossPlatformInput consults before the engine's own
 * axes. A test registers an axis object under a name, feeds it values through Update and reads
 * them back by name; when no axis is registered under the name, the read falls through to Input.
 * The registry outlives each test's engine, so the fixture's destructor takes out the names the
 * cases use. Refused registrations must leave the earlier ones untouched.
 */
#include "platform/input/CrossPlatformInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/engine/Errors.h"
#include "platform/input/Input.h"

namespace InputTests {
namespace {

using Engine::CrossPlatformInput;
using Engine::Input;
using Engine::KeyCode;
using VirtualAxis = Engine::CrossPlatformInput::VirtualAxis;

// The registry is the process's: every case leaves it as it found it.
class CrossPlatformInputTest : public DesktopInputTest {
  protected:
    // Unregistering a name that is not registered does nothing, so both names can be removed
    // whatever the case did. A case that registers another name has to add it here.
    ~CrossPlatformInputTest() override {
        for (const char* name : {"Horizontal", "Thrust"})
            CrossPlatformInput::UnRegisterVirtualAxis(name);
    }

    // Registers first and sets the value afterwards, so reads must follow the live object. The
    // registry keeps its own reference: callers that drop the returned pointer can still read the
    // axis.
    std::shared_ptr<VirtualAxis> Register(const std::string& name, float value,
                                          bool matchWithInputManager = true) {
        auto axis = std::make_shared<VirtualAxis>(name, matchWithInputManager);
        CrossPlatformInput::RegisterVirtualAxis(axis);
        axis->Update(value);
        return axis;
    }
    // Puts the engine's Horizontal axis at 1, a value no virtual axis here uses, so a read shows
    // which source answered. The frame is needed for the key to take effect.
    void HoldRight() {
        Input::InjectKey(KeyCode::D, true);
        engine.Frame();
    }
};

TEST_F(CrossPlatformInputTest, ARegisteredAxisIsReadInsteadOfTheEngineAxis) {
    HoldRight();
    auto axis = Register("Horizontal", 0.25f);
    EXPECT_TRUE(CrossPlatformInput::AxisExists("Horizontal"));
    EXPECT_EQ(CrossPlatformInput::GetAxis("Horizontal"), 0.25f);
    axis->Update(-0.5f);
    EXPECT_EQ(CrossPlatformInput::GetAxis("Horizontal"), -0.5f);
    EXPECT_EQ(Input::GetAxis("Horizontal"), 1) << "the engine's own axis is left alone";
}

// The false flag marks an axis that matches no engine axis, and reading it must not raise the
// error an unknown name gives.
TEST_F(CrossPlatformInputTest, AnAxisOfItsOwnNeedsNoEngineAxis) {
    Register("Thrust", 0.75f, false);
    EXPECT_EQ(CrossPlatformInput::GetAxis("Thrust"), 0.75f);
}

TEST_F(CrossPlatformInputTest, WithoutARegisteredAxisTheEngineAxisIsRead) {
    HoldRight();
    EXPECT_FALSE(CrossPlatformInput::AxisExists("Horizontal"));
    EXPECT_EQ(CrossPlatformInput::GetAxis("Horizontal"), 1);
    EXPECT_TRUE(ErrorFrom<Engine::ArgumentException>([] { CrossPlatformInput::GetAxis("Thrust"); }))
        << "a name neither knows";
}

TEST_F(CrossPlatformInputTest, ASecondAxisOfTheSameNameIsRefusedAndTheFirstStays) {
    Register("Horizontal", 0.25f);
    const auto second = std::make_shared<VirtualAxis>("Horizontal");
    // A value of its own makes it possible to tell, from the 0.25 read at the end, that the first
    // axis stayed.
    second->Update(0.9f);
    const auto error = ErrorFrom<Engine::InvalidOperationException>(
        [&] { CrossPlatformInput::RegisterVirtualAxis(second); });
    ASSERT_TRUE(error);
    EXPECT_NE(std::string(error->what()).find("Horizontal"), std::string::npos) << error->what();
    EXPECT_EQ(CrossPlatformInput::GetAxis("Horizontal"), 0.25f);
}

TEST_F(CrossPlatformInputTest, AControlsAxesAreRegisteredAllOrNone) {
    const auto held = Register("Horizontal", 0.25f);
    // In both rows the second name is the one that clashes, so it is the one the message must
    // contain. Thrust comes first and is free, which would expose a registration that stopped
    // halfway.
    const struct {
        const char* why;
        std::vector<std::string> names;
    } refusals[] = {{"one name taken", {"Thrust", "Horizontal"}},
                    {"one name twice", {"Thrust", "Thrust"}}};
    for (const auto& refusal : refusals) {
        const auto first = std::make_shared<VirtualAxis>(refusal.names[0]);
        const auto second = std::make_shared<VirtualAxis>(refusal.names[1]);
        const auto error = ErrorFrom<Engine::InvalidOperationException>([&] {
            CrossPlatformInput::RegisterVirtualAxes({first, second});
        });
        ASSERT_TRUE(error) << refusal.why;
        EXPECT_NE(std::string(error->what()).find(refusal.names[1]), std::string::npos)
            << error->what();
        EXPECT_FALSE(CrossPlatformInput::AxisExists("Thrust")) << refusal.why;
        // The refused axes are nobody's: unregistering them leaves the registered one.
        CrossPlatformInput::UnRegisterVirtualAxis(second);
        EXPECT_EQ(CrossPlatformInput::GetAxis("Horizontal"), 0.25f) << refusal.why;
    }
    // Empty places are passed over; an axis given by itself is unregistered by itself.
    const auto thrust = std::make_shared<VirtualAxis>("Thrust");
    CrossPlatformInput::RegisterVirtualAxes({nullptr, thrust});
    EXPECT_TRUE(CrossPlatformInput::AxisExists("Thrust"));
    CrossPlatformInput::UnRegisterVirtualAxis(thrust);
    // Removes the axis by its object instead of its name, which works because this very object is
    // the registered one.
    CrossPlatformInput::UnRegisterVirtualAxis(held);
    EXPECT_FALSE(CrossPlatformInput::AxisExists("Thrust"));
    EXPECT_FALSE(CrossPlatformInput::AxisExists("Horizontal"));
}

TEST_F(CrossPlatformInputTest, NoAxisIsAnArgumentError) {
    const auto error = ErrorFrom<Engine::ArgumentNullException>(
        [] { CrossPlatformInput::RegisterVirtualAxis(nullptr); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ParamName(), "axis");
}

TEST_F(CrossPlatformInputTest, AnUnregisteredNameCanBeRegisteredAgain) {
    HoldRight();
    Register("Horizontal", 0.25f);
    Register("Thrust", 0.5f);
    CrossPlatformInput::UnRegisterVirtualAxis("Horizontal");
    EXPECT_FALSE(CrossPlatformInput::AxisExists("Horizontal"));
    EXPECT_EQ(CrossPlatformInput::GetAxis("Horizontal"), 1) << "back to the engine axis";
    Register("Horizontal", -0.25f);
    EXPECT_EQ(CrossPlatformInput::GetAxis("Horizontal"), -0.25f);
    EXPECT_EQ(CrossPlatformInput::GetAxis("Thrust"), 0.5f) << "the other axis stays";
}

TEST_F(CrossPlatformInputTest, UnregisteringANameNotRegisteredChangesNothing) {
    Register("Thrust", 0.5f);
    CrossPlatformInput::UnRegisterVirtualAxis("Horizontal");
    // Names are case sensitive, so the lower-case spelling does not remove Thrust.
    CrossPlatformInput::UnRegisterVirtualAxis("thrust");
    EXPECT_TRUE(CrossPlatformInput::AxisExists("Thrust"));
    EXPECT_EQ(CrossPlatformInput::GetAxis("Thrust"), 0.5f);
}

}  // namespace
}  // namespace InputTests
