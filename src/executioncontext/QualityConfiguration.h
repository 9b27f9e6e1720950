#pragma once

#include <cstdint>

#include "executioncontext/ShadersType.h"
#include "platform/graphics/RenderingPath.h"

namespace Corvane::Core {

// One rung of a quality stack: an engine quality level, the rendering path, the mobile shader
// set and the render mode given to every light of the scene.
struct QualityConfiguration {
    int32_t qualityLevel = 0;
    Engine::RenderingPath renderingPath = Engine::RenderingPath::VertexLit;
    ShadersType shadersType = ShadersType::Default;
    Engine::LightRenderMode lightRenderMode = Engine::LightRenderMode::Auto;

    QualityConfiguration() = default;
    constexpr QualityConfiguration(int32_t qualityLevel_, Engine::RenderingPath renderingPath_,
                                   ShadersType shadersType_,
                                   Engine::LightRenderMode lightRenderMode_)
        : qualityLevel(qualityLevel_),
          renderingPath(renderingPath_),
          shadersType(shadersType_),
          lightRenderMode(lightRenderMode_) {}

    friend bool operator==(const QualityConfiguration&, const QualityConfiguration&) = default;
};

}  // namespace Corvane::Core
