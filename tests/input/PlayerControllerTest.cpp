/*
 * Sets up a walker on a camera rig under five different model settings and checks whether the rig
 * falls. The settings go into the static OpenedModel first, then Intialize builds the rig's body
 * from them, and a few frames show the effect on its height. Because that state is static, the
 * fixture clears it after every case.
 */
#include "input/PlayerController.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "executioncontext/ModelSettings.h"
#include "executioncontext/OpenedModel.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Camera.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"
#include "support/DrivenEngine.h"

namespace {

using Corvane::ModelsImporter::ModelSettings;
using Corvane::ModelsImporter::QuillmereSettings;
using Corvane::Quillmere::OpenedModel;
using Corvane::Quillmere::PlayerController;
using Engine::SceneObject;

std::shared_ptr<ModelSettings> WithGravity(bool useGravity) {
    return std::make_shared<ModelSettings>(ModelSettings{
        .version = "1.0.0",
        .quillmereSettings = std::make_shared<QuillmereSettings>(QuillmereSettings{useGravity})});
}

// The walker takes the opened model's gravity from the execution context, where the model scene
// set-up leaves it: here it is set up alone, high above an empty scene, with no set-up at all.
struct GravityCase {
    // Also becomes the test's name in the instantiation below, so it must be unique and made of
    // letters, digits and underscores.
    const char* name;
    std::shared_ptr<ModelSettings> settings;
    bool falls;
};

// Found by GoogleTest through argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const GravityCase& gravity, std::ostream* out) {
    *out << gravity.name;
}

class PlayerControllerGravityTest : public testing::TestWithParam<GravityCase> {
  protected:
    void TearDown() override { OpenedModel::SetSettings(nullptr); }

    TestSupport::DrivenEngine engine;
};

TEST_P(PlayerControllerGravityTest, TheRigFollowsTheOpenedModelsGravity) {
    // Has to come before Intialize: the body is checked straight after that call, with no frame in
    // between.
    OpenedModel::SetSettings(GetParam().settings);
    SceneObject* rig = SceneObject::Create("CameraContainer");
    rig->GetTransform().SetPosition({0, 10, 0});
    SceneObject* eyes = SceneObject::Create("Camera");
    eyes->SetParent(rig);
    auto* walker = rig->AddComponent<PlayerController>();
    walker->Intialize(eyes->AddComponent<Engine::Camera>());

    const auto* body = rig->GetComponent<Engine::Rigidbody>();
    // Asserted because the body is dereferenced in the checks that follow.
    ASSERT_NE(body, nullptr);
    ASSERT_NE(rig->GetComponent<Engine::CharacterController>(), nullptr);
    EXPECT_EQ(body->UseGravity(), GetParam().falls);
    if (GetParam().falls) {
        // A kinematic body is not moved by physics gravity, so the fall measured below has to come
        // from the rig being moved in another way.
        EXPECT_TRUE(body->IsKinematic());
    } else {
        // Without gravity the body is held in place by frozen position as well, and the height
        // must remain exactly 10.
        EXPECT_EQ(body->Mass(), 0);
        EXPECT_EQ(body->Constraints(), Engine::RigidbodyConstraints::FreezePosition);
    }
    engine.Frames(5);
    const float height = rig->GetTransform().Position().y;
    if (GetParam().falls)
        EXPECT_LT(height, 10);
    else
        EXPECT_FLOAT_EQ(height, 10);
}

// Missing settings count as gravity off, whether there is no model at all or a ModelSettings left
// as constructed. The explicit default settings, in contrast, turn gravity on.
INSTANTIATE_TEST_SUITE_P(
    Settings, PlayerControllerGravityTest,
    testing::Values(GravityCase{"NoModelOpened", nullptr, false},
                    GravityCase{"NoViewerSettings", std::make_shared<ModelSettings>(), false},
                    GravityCase{"GravityOff", WithGravity(false), false},
                    GravityCase{"GravityOn", WithGravity(true), true},
                    GravityCase{"Defaults", ModelSettings::DEAFULT_MODEL_SETTINGS(), true}),
    [](const testing::TestParamInfo<GravityCase>& info) { return std::string(info.param.name); });

}  // namespace
