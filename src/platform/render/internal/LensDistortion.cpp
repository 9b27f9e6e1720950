/*
 * Redraws an eye's texture through a radial distortion in the fragment shader. The constructor
 * builds the program and looks up its uniforms once; Draw then sets the coefficients and aspect
 * and covers the viewport with a single triangle made from vertex numbers alone.
 */
#include "platform/render/internal/LensDistortion.h"

#include "platform/render/internal/ShaderPrograms.h"

namespace Engine {
namespace {

constexpr const char* kVersion = "#version 330 core\n";

// One triangle that covers the viewport; uv 0..1 across it.
constexpr const char* kVertexCode = R"(
out vec2 vUv;
void main() {
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    vUv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// With the default coefficients the factor at r = 1 is 1 + 0.22 + 0.24 = 1.46, so the middle of
// the top edge samples v = 1.23 and comes out black.
constexpr const char* kFragmentCode = R"(
in vec2 vUv;
uniform sampler2D uEye;
uniform vec2 uCoefficients;
uniform float uAspect;
out vec4 fragColor;
void main() {
    vec2 p = vUv * 2.0 - 1.0;
    // The lens is round even where the eye's part of the screen is not square.
    vec2 fromCentre = vec2(p.x * uAspect, p.y);
    float r2 = dot(fromCentre, fromCentre);
    vec2 uv = p * (1.0 + uCoefficients.x * r2 + uCoefficients.y * r2 * r2) * 0.5 + 0.5;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
    else
        fragColor = vec4(texture(uEye, uv).rgb, 1.0);
}
)";

}  // namespace

LensDistortion::LensDistortion(float k1, float k2)
    : _k1(k1), _k2(k2), _program(LinkProgram({kVersion, kVertexCode}, {kVersion, kFragmentCode})) {
    _coefficients = glGetUniformLocation(_program, "uCoefficients");
    _aspect = glGetUniformLocation(_program, "uAspect");
    // glUniform1i acts on the program in use. The sampler keeps unit 0 from then on, so Draw has
    // only to bind the texture there.
    glUseProgram(_program);
    glUniform1i(glGetUniformLocation(_program, "uEye"), 0);
    glGenVertexArrays(1, &_vertexArray);
}

LensDistortion::~LensDistortion() {
    glDeleteVertexArrays(1, &_vertexArray);
    glDeleteProgram(_program);
}

void LensDistortion::Draw(GLuint eyeTexture, int viewportWidth, int viewportHeight) const {
    glUseProgram(_program);
    glUniform2f(_coefficients, _k1, _k2);
    glUniform1f(_aspect, static_cast<float>(viewportWidth) / static_cast<float>(viewportHeight));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, eyeTexture);
    glBindVertexArray(_vertexArray);
    // Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3).
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

}  // namespace Engine
