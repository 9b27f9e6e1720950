#pragma once

#include "platform/render/internal/GlApi.h"

namespace Engine {

// The barrel distortion that cancels the pincushion of a headset's lenses. Each pixel of an
// eye's part of the screen, at radius r from its centre, samples the eye texture at radius
// r (1 + k1 r^2 + k2 r^4); r is 1 at the middle of the part's top and bottom edges. What falls
// outside the eye texture is black. Needs the context current from construction to destruction.
class LensDistortion {
  public:
    static constexpr float kDefaultK1 = 0.22f;
    static constexpr float kDefaultK2 = 0.24f;

    // Throws Engine::Exception with the compiler's log when the program does not build.
    explicit LensDistortion(float k1 = kDefaultK1, float k2 = kDefaultK2);
    ~LensDistortion();
    LensDistortion(const LensDistortion&) = delete;
    LensDistortion& operator=(const LensDistortion&) = delete;

    // Draws `eyeTexture` distorted over the whole viewport of the bound framebuffer.
    void Draw(GLuint eyeTexture, int viewportWidth, int viewportHeight) const;

  private:
    float _k1;
    float _k2;
    GLuint _program = 0;
    GLuint _vertexArray = 0;  // core contexts draw only with one bound, even without attributes
    GLint _coefficients = -1;
    GLint _aspect = -1;
};

}  // namespace Engine
