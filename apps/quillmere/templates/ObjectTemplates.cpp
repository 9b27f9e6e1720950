/*
 * Builds scene objects in code instead of loading them from files: a builder is given a root
 * object and fills it with components and, where needed, child objects. RegisterObjectTemplates
 * hands the builders to Engine::Resources under path-like names, so nothing is built at
 * registration. The reticle and the touch pads go through the same two helpers, one making the
 * root a canvas and one turning an object into a tinted disc, and all discs share a single
 * texture.
 */
#include "ObjectTemplates.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "input/CardboardMagneticTriggerBehaviour.h"
#include "input/VirtualJoystick.h"
#include "platform/audio/AudioSource.h"
#include "platform/characters/FirstPersonController.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Texture2D.h"
#include "platform/physics/CharacterController.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "quality/QualityAdaption.h"
#include "shell/ActionsBackButtonManager.h"

namespace Quillmere::Player {
namespace {

using Engine::SceneObject;
using Engine::Vector2;

// A white disc with a soft edge, tinted by the images that show it.
std::shared_ptr<const Engine::Texture2D> Disc() {
    // Built on the first call and kept for the life of the process; later calls return the same
    // texture, so colour must be set on the image, not here.
    static const std::shared_ptr<const Engine::Texture2D> disc = [] {
        constexpr int kSize = 128;
        std::vector<uint8_t> rgba(kSize * kSize * 4, 255);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // The half pixel measures from pixel centres, so the disc is symmetric about 64.
                // `edge` is the distance inside the rim: pixel (127, 64) gives about 0.5 and so
                // half alpha, while the corner (0, 0) gives about -25.8 and is clamped to 0.
                const float dx = x + 0.5f - kSize / 2.0f, dy = y + 0.5f - kSize / 2.0f;
                const float edge = kSize / 2.0f - std::sqrt(dx * dx + dy * dy);
                // Only alpha is written. Colour stays white out to the transparent corners, so
                // blending at the rim brings in no dark fringe. The clamp must come before the
                // cast, as converting a negative float to uint8_t is undefined.
                rgba[(y * kSize + x) * 4 + 3] =
                    static_cast<uint8_t>(std::clamp(edge, 0.0f, 1.0f) * 255);
            }
        }
        return std::make_shared<const Engine::Texture2D>("Disc", kSize, kSize, std::move(rgba));
    }();
    return disc;
}

// A square image of the disc at `anchor` of its parent, its centre `offset` from there.
Engine::Image* AddDisc(SceneObject& object, Vector2 anchor, Vector2 offset, float size,
                       Engine::Color color) {
    Engine::RectTransform& rect = Engine::RectTransform::Of(object);
    // With both anchors on one point the parent's size adds nothing, so the size delta set below
    // is the disc's full width and height.
    rect.SetAnchorMin(anchor);
    rect.SetAnchorMax(anchor);
    rect.SetPivot({0.5f, 0.5f});
    rect.SetAnchoredPosition(offset);
    rect.SetSizeDelta({size, size});
    auto* image = object.AddComponent<Engine::Image>();
    image->SetSprite(Disc());
    image->SetColor(color);
    return image;
}

// Returns the object it was given, so a caller can create a canvas and keep its reference in one
// expression.
SceneObject& AddCanvas(SceneObject& root) {
    root.AddComponent<Engine::Canvas>();
    root.AddComponent<Engine::GraphicRaycaster>();
    return root;
}

void BuildAlwaysActiveObject(SceneObject& root) {
    root.AddComponent<Corvane::Core::QualityAdaption>();
    root.AddComponent<Corvane::Core::ActionsBackButtonManager>();
}

// A reticle in the middle of each eye's half, and the magnet trigger.
void BuildVrComponents(SceneObject& root) {
    SceneObject& reticle = AddCanvas(*SceneObject::Create("Reticle", &root));
    for (float eyeCentre : {0.25f, 0.75f}) {
        auto* dot = AddDisc(*SceneObject::Create("Dot", &reticle), {eyeCentre, 0.5f}, {}, 8,
                            {1, 1, 1, 0.8f});
        // The dot is drawn over the view's centre and must not catch pointer hits meant for what
        // lies behind it.
        dot->SetRaycastTarget(false);
    }
    root.AddComponent<CardboardMagneticTriggerBehaviour>();
}

// Eyes at the object's origin, the body's capsule below them: feet 1.5 units under the eyes.
void BuildFpsController(SceneObject& root) {
    auto* controller = root.AddComponent<Engine::CharacterController>();
    controller->SetRadius(0.25f);
    controller->SetHeight(1.6f);
    // Height and centre belong together: the capsule reaches from -0.7 - 0.8 = -1.5 to -0.7 + 0.8
    // = 0.1, just above the eyes. Changing one alone moves the feet.
    controller->SetCenter({0, -0.7f, 0});
    controller->SetStepOffset(0.45f);
    root.AddComponent<Engine::FirstPersonController>();

    SceneObject* eyes = SceneObject::Create("FirstPersonCharacter", &root);
    eyes->SetTag("MainCamera");
    // Well below the capsule's 0.25 radius, so a wall the body is pressed against is not cut away
    // by the near plane.
    eyes->AddComponent<Engine::Camera>()->SetNearClipPlane(0.05f);
    // Switched on by the scene set-up when the scene has a sound to play.
    eyes->AddComponent<Engine::AudioSource>()->SetEnabled(false);
    eyes->AddComponent<Engine::AudioListener>()->SetEnabled(false);
}

// Two pads in the lower corners: the left one walks, the right one looks around as the finger
// moves over it.
void BuildDualTouchControls(SceneObject& root, float padSize, float margin) {
    AddCanvas(root);
    root.AddComponent<Engine::EventSystem>();
    struct Pad {
        const char* name;
        Vector2 anchor;
        float side;  // +1 from the left edge, -1 from the right
        const char* horizontal;
        const char* vertical;
        Corvane::Quillmere::VirtualJoystick::ControlStyle style;
    };
    const Pad pads[] = {
        {"MoveTouchpad",
         {0, 0},
         1,
         "Horizontal",
         "Vertical",
         Corvane::Quillmere::VirtualJoystick::ControlStyle::Absolute},
        {"LookTouchpad",
         {1, 0},
         -1,
         "Mouse X",
         "Mouse Y",
         Corvane::Quillmere::VirtualJoystick::ControlStyle::Swipe},
    };
    // Distance of a pad's centre from both edges: 40 + 180 / 2 = 130 for the phone size, 80 + 260
    // / 2 = 210 for the tablet. `side` flips only the horizontal sign, which mirrors the right pad
    // inwards.
    const float fromEdge = margin + padSize / 2;
    for (const Pad& pad : pads) {
        SceneObject* background = SceneObject::Create(pad.name, &root);
        AddDisc(*background, pad.anchor, {pad.side * fromEdge, fromEdge}, padSize,
                {1, 1, 1, 0.25f});
        // The handle sits on top of the pad, 72 wide on a 180 pad; with its raycasts off, a touch
        // there still reaches the background, which carries the joystick.
        AddDisc(*SceneObject::Create("Handle", background), {0.5f, 0.5f}, {}, padSize * 0.4f,
                {1, 1, 1, 0.5f})
            ->SetRaycastTarget(false);
        // The fields are filled in after AddComponent returns, so nothing the joystick does while
        // being added can rely on them.
        auto* joystick = background->AddComponent<Corvane::Quillmere::VirtualJoystick>();
        joystick->horizontalAxisName = pad.horizontal;
        joystick->verticalAxisName = pad.vertical;
        joystick->controlStyle = pad.style;
    }
}

}  // namespace

void RegisterObjectTemplates() {
    Engine::Resources::RegisterTemplate("Prefabs/AlwaysActiveObject", &BuildAlwaysActiveObject);
    Engine::Resources::RegisterTemplate("Prefabs/VrComponents", &BuildVrComponents);
    Engine::Resources::RegisterTemplate("Prefabs/MobileFPSController", &BuildFpsController);
    // A template takes only the root, so the lambda fixes the pad size and margin.
    Engine::Resources::RegisterTemplate("Prefabs/MobileDualTouchControls", [](SceneObject& root) {
        BuildDualTouchControls(root, 180, 40);
    });
    Engine::Resources::RegisterTemplate(
        "Prefabs/MobileDualTouchControlsTablet",
        [](SceneObject& root) { BuildDualTouchControls(root, 260, 80); });
}

}  // namespace Quillmere::Player
