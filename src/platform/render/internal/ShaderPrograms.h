#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/graphics/Shader.h"
#include "platform/render/internal/GlApi.h"

namespace Engine {

// The most lights one draw takes, per pixel and per vertex together.
inline constexpr int kMaxLights = 16;

// The texture unit of each sampler of the scene programs.
inline constexpr int kMainTextureUnit = 0;
inline constexpr int kBumpMapUnit = 1;
inline constexpr int kShadowMapUnit = 2;
inline constexpr int kMetallicGlossMapUnit = 3;
inline constexpr int kOcclusionMapUnit = 4;
inline constexpr int kEmissionMapUnit = 5;

// Where an instanced program reads each copy's model matrix (four columns) and normal matrix
// (three columns), one copy after the other (divisor 1).
inline constexpr GLuint kInstanceModelLocation = 4;
inline constexpr GLuint kInstanceNormalMatrixLocation = 8;

// What one compiled program does: the shading model and the features a material and mesh use.
struct ProgramVariant {
    ShadingModel model = ShadingModel::Diffuse;
    bool color = false;        // multiplies by the material's colour
    bool texture = false;      // samples the main texture (else colour only)
    bool bump = false;         // a normal map, with the mesh's tangents
    bool alphaTest = false;    // cut-out: discards below the cut-off
    bool premultiply = false;  // transparent: the diffuse light fades, highlights stay
    bool shadows = false;      // the first pixel light reads the shadow map
    bool pixelLights = false;  // lights drawn per pixel (else the pixel adds no light of its own)
    // Physically based models only:
    bool metallicGlossMap = false;  // metallic in blue, roughness in green, as glTF lays them
    bool occlusion = false;         // the occlusion map's red darkens the ambient light
    bool emission = false;          // the emission colour, times its map, glows by itself
    // Poses per copy from the instance buffer (attributes kInstanceModelLocation and
    // kInstanceNormalMatrixLocation) instead of the model and normal matrix uniforms.
    bool instanced = false;

    uint32_t Key() const {
        return static_cast<uint32_t>(model) | color << 3 | texture << 4 | bump << 5 |
               alphaTest << 6 | premultiply << 7 | shadows << 8 | metallicGlossMap << 9 |
               occlusion << 10 | emission << 11 | instanced << 12 | pixelLights << 13;
    }
};

// A linked program and where its uniforms are.
struct Program {
    GLuint id = 0;
    GLint model = -1, viewProjection = -1, normalMatrix = -1, shadowMatrix = -1;
    GLint cameraPosition = -1, ambientSky = -1, ambientEquator = -1, ambientGround = -1;
    GLint color = -1, mainTexture = -1, mainTextureTransform = -1, bumpMap = -1, bumpScale = -1;
    GLint cutoff = -1, metallic = -1, glossiness = -1, specularColor = -1, shininess = -1;
    GLint pixelLightCount = -1, vertexLightCount = -1;
    GLint lightPosition = -1, lightColor = -1, lightSpot = -1;
    GLint shadowMap = -1, shadowSoft = -1;
    GLint metallicGlossMap = -1, occlusionMap = -1, occlusionStrength = -1, emissionMap = -1;
    GLint emissionColor = -1;
};

// Compiles and links a program from the parts of each stage, for the device's other drawing.
// Throws Engine::Exception with the compiler's log when it does not build.
GLuint LinkProgram(const std::vector<const char*>& vertex,
                   const std::vector<const char*>& fragment);

// Compiles a program per variant on first use and keeps it; also the depth-only program of the
// shadow pass. Needs the context current; releases its programs on destruction.
class ShaderPrograms {
  public:
    ShaderPrograms() = default;
    ShaderPrograms(const ShaderPrograms&) = delete;
    ShaderPrograms& operator=(const ShaderPrograms&) = delete;
    ~ShaderPrograms();

    // Throws Engine::Exception with the compiler's log when the program does not build.
    const Program& Get(const ProgramVariant& variant);
    // Positions only, into the shadow map; uniforms "uModel" (unless instanced) and
    // "uViewProjection".
    const Program& Depth(bool instanced = false);
    size_t Count() const { return _programs.size(); }

  private:
    std::map<uint32_t, Program> _programs;
    std::array<Program, 2> _depth;  // one pose, and instanced
};

}  // namespace Engine
