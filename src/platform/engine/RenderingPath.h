#pragma once

#include <cstdint>

namespace Engine {

// How a camera renders; the codes are stable, settings and quality tables store them.
enum class RenderingPath : int32_t {
    VertexLit = 0,
    Forward = 1,
    DeferredLighting = 2,
    DeferredShading = 3,
};

// Whether a light is computed per pixel or per vertex, or left to the renderer.
enum class LightRenderMode : int32_t {
    Auto = 0,
    ForcePixel = 1,
    ForceVertex = 2,
};

}  // namespace Engine
