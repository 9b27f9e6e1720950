#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "platform/engine/Math.h"
#include "platform/input/HeadTracker.h"
#include "platform/render/internal/GlApi.h"
#include "platform/render/internal/LensDistortion.h"

namespace Engine {

class Camera;

// Where a view is drawn from.
struct ViewPose {
    Vector3 position;
    Quaternion rotation;
};

// Frames for the phone headset ("cardboard"): the main camera seen by a left and a right eye,
// each drawn into its own eye texture, then both side by side on the screen, each through the
// lens distortion. Needs the context current from construction to destruction.
class StereoRenderer {
  public:
    static constexpr const char* kDeviceName = HeadTracker::kDeviceName;

    StereoRenderer() = default;
    ~StereoRenderer();
    StereoRenderer(const StereoRenderer&) = delete;
    StereoRenderer& operator=(const StereoRenderer&) = delete;

    // Whether frames go to the headset: VR enabled with the cardboard device loaded (any case).
    static bool Active();
    // Left, then right: the camera's place looking along its (head-turned) rotation, each eye
    // half the camera's stereo separation to its side of the gaze.
    static std::array<ViewPose, 2> EyePoses(const Camera& camera);
    // An eye texture's width and height for a screen: half its width by its height, at the eye
    // texture resolution scale.
    static std::pair<int, int> EyeTextureSize(int screenWidth, int screenHeight);

    // Makes (or remakes at a new size) the two eye textures.
    void EnsureEyeTextures(int width, int height);
    // The framebuffer over eye 0 (left) or 1 (right), to resolve its view into.
    GLuint EyeFramebuffer(size_t eye) const { return _eyes[eye].framebuffer; }
    // Draws the left eye onto the left half of `framebuffer` and the right eye onto the right.
    void Compose(GLuint framebuffer, int width, int height) const;

  private:
    struct EyeTexture {
        GLuint framebuffer = 0, texture = 0;
    };
    void Release();

    std::array<EyeTexture, 2> _eyes;
    int _width = 0;
    int _height = 0;
    LensDistortion _lens;
};

}  // namespace Engine
