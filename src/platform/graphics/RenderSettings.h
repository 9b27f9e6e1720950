#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/engine/Math.h"

namespace Engine {

enum class AmbientMode { Trilight, Flat };

// The scene's ambient light: one colour, or sky, equator and ground colours blended by the
// direction a surface faces.
class RenderSettings {
  public:
    static AmbientMode GetAmbientMode();
    static void SetAmbientMode(AmbientMode mode);
    static Color AmbientSkyColor();
    static void SetAmbientSkyColor(Color color);
    static Color AmbientEquatorColor();
    static void SetAmbientEquatorColor(Color color);
    static Color AmbientGroundColor();
    static void SetAmbientGroundColor(Color color);
    // The flat colour (the sky colour in Trilight mode).
    static Color AmbientLight() { return AmbientSkyColor(); }
    static void SetAmbientLight(Color color) { SetAmbientSkyColor(color); }
};

// One quality level: what it costs and how it looks.
struct QualityLevel {
    std::string name;
    int antiAliasing = 0;  // multisample count: 0, 2, 4 or 8
    bool shadows = false;
    int shadowResolution = 0;      // shadow map size in pixels
    int pixelLightCount = 0;       // lights drawn per pixel; the rest per vertex
    int masterTextureLimit = 0;    // textures drawn at 1/2^limit of their size
    int anisotropicFiltering = 0;  // 0 off, else the largest anisotropy
    float renderScale = 1.0f;      // the frame's resolution against the screen's
};

// The project's seven quality levels, 0 (cheapest) to 6, and the one in force.
class QualitySettings {
  public:
    static const std::vector<QualityLevel>& Levels();
    static std::vector<std::string> Names();
    static int GetQualityLevel();
    // With applyExpensiveChanges the changes that need new render targets (anti-aliasing) take
    // effect at once; otherwise when the device next has to rebuild them. A level out of range
    // is clamped.
    static void SetQualityLevel(int level, bool applyExpensiveChanges = true);
    static const QualityLevel& Current() {
        return Levels()[static_cast<size_t>(GetQualityLevel())];
    }
    // Raised after each change, with the new level and whether the expensive changes apply.
    static Event<int, bool>& Changed();
};

}  // namespace Engine
