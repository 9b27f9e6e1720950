#pragma once

#include <cstdint>
#include <string>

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

// The names logs show.
inline std::string ToString(RenderingPath path) {
    switch (path) {
        case RenderingPath::VertexLit:
            return "VertexLit";
        case RenderingPath::Forward:
            return "Forward";
        case RenderingPath::DeferredLighting:
            return "DeferredLighting";
        case RenderingPath::DeferredShading:
            return "DeferredShading";
    }
    return std::to_string(static_cast<int32_t>(path));
}

inline std::string ToString(LightRenderMode mode) {
    switch (mode) {
        case LightRenderMode::Auto:
            return "Auto";
        case LightRenderMode::ForcePixel:
            return "ForcePixel";
        case LightRenderMode::ForceVertex:
            return "ForceVertex";
    }
    return std::to_string(static_cast<int32_t>(mode));
}

}  // namespace Engine
