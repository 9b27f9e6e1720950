/*
 * Holds the ambient light and the quality level in one state for the whole process, behind static
 * accessors. There is no lock, so calls belong on the main thread. Ambient setters just store
 * their value and notify nobody; a quality change is clamped, stored and then announced through
 * Changed().
 */
#include "platform/graphics/RenderSettings.h"

#include <algorithm>

namespace Engine {
namespace {

// Scene-wide rendering state, touched on the main thread only.
struct State {
    AmbientMode ambientMode = AmbientMode::Trilight;
    Color sky{0.21f, 0.23f, 0.26f, 1.0f};
    Color equator{0.11f, 0.11f, 0.12f, 1.0f};
    Color ground{0.05f, 0.04f, 0.03f, 1.0f};
    // An index into QualitySettings::Levels(): 5 is "Ultra".
    int qualityLevel = 5;
};

State& RenderState() {
    // Built on the first call, so code running during static initialisation can use it whatever
    // the order of the source files.
    static State state;
    return state;
}

}  // namespace

AmbientMode RenderSettings::GetAmbientMode() {
    return RenderState().ambientMode;
}
void RenderSettings::SetAmbientMode(AmbientMode mode) {
    RenderState().ambientMode = mode;
}
Color RenderSettings::AmbientSkyColor() {
    return RenderState().sky;
}
void RenderSettings::SetAmbientSkyColor(Color color) {
    RenderState().sky = color;
}
Color RenderSettings::AmbientEquatorColor() {
    return RenderState().equator;
}
void RenderSettings::SetAmbientEquatorColor(Color color) {
    RenderState().equator = color;
}
Color RenderSettings::AmbientGroundColor() {
    return RenderState().ground;
}
void RenderSettings::SetAmbientGroundColor(Color color) {
    RenderState().ground = color;
}

// A level's number is its position in this table, and the values follow the order of
// QualityLevel's fields. "Very Low", for example, has a texture limit of 2, so textures at a
// quarter of their size, and half the render scale.
const std::vector<QualityLevel>& QualitySettings::Levels() {
    // From a phone's budget to a desktop's: each level costs more than the one below it.
    static const std::vector<QualityLevel> levels = {
        {"Very Low", 0, false, 0, 0, 2, 0, 0.5f},     {"Low", 0, false, 0, 0, 1, 0, 0.75f},
        {"Medium", 0, true, 512, 1, 0, 0, 1.0f},      {"High", 2, true, 1024, 2, 0, 2, 1.0f},
        {"Very High", 2, true, 2048, 3, 0, 4, 1.0f},  {"Ultra", 4, true, 2048, 4, 0, 8, 1.0f},
        {"Fantastic", 8, true, 4096, 8, 0, 16, 1.0f},
    };
    return levels;
}

std::vector<std::string> QualitySettings::Names() {
    std::vector<std::string> names;
    for (const auto& level : Levels())
        names.push_back(level.name);
    return names;
}

int QualitySettings::GetQualityLevel() {
    return RenderState().qualityLevel;
}

void QualitySettings::SetQualityLevel(int level, bool applyExpensiveChanges) {
    // With seven levels, 9 becomes 6 and -3 becomes 0. Current() indexes the table unchecked and
    // relies on this.
    RenderState().qualityLevel = std::clamp(level, 0, static_cast<int>(Levels().size()) - 1);
    // Raised after the store, so a handler that asks for Current() sees the new level. It is
    // raised even when the level stays the same.
    Changed().Raise(RenderState().qualityLevel, applyExpensiveChanges);
}

Event<int, bool>& QualitySettings::Changed() {
    static Event<int, bool> changed;
    return changed;
}

}  // namespace Engine
