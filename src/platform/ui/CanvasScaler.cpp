/*
 * Works out how many pixels a canvas unit takes, and exposes the settings behind it by name.
 * ScaleFactor derives the factor from the current mode and screen on each call and stores nothing,
 * so a changed setting or resized screen counts from the next call. Settings are taken as they
 * come and made harmless when read, except the mode, which is checked on the way in.
 */
#include "platform/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/Errors.h"
#include "platform/engine/Screen.h"

namespace Engine {
namespace {

// Zero, negative, infinite and NaN factors become 1, so callers may divide by the result.
float Sensible(float factor) {
    return std::isfinite(factor) && factor > 0 ? factor : 1.0f;
}

}  // namespace

float CanvasScaler::ScaleFactor() const {
    switch (_mode) {
        case ScaleMode::ConstantPixelSize:
            return Sensible(_scaleFactor);
        case ScaleMode::ScaleWithScreenSize: {
            const float width = static_cast<float>(Screen::Width());
            const float height = static_cast<float>(Screen::Height());
            if (width <= 0 || height <= 0 || _referenceResolution.x <= 0 ||
                _referenceResolution.y <= 0)
                return 1.0f;
            const float match = std::clamp(_matchWidthOrHeight, 0.0f, 1.0f);
            // The logarithms need both ratios positive, hence the check above. Against 800x600, a
            // 1600x600 screen gives 1 and 0; with match 0.5 the factor is exp2(0.5), about 1.41.
            const float byWidth = std::log2(width / _referenceResolution.x);
            const float byHeight = std::log2(height / _referenceResolution.y);
            return Sensible(std::exp2(byWidth + (byHeight - byWidth) * match));
        }
        case ScaleMode::ConstantPhysicalSize: {
            const float dpi = Screen::Dpi() > 0 ? Screen::Dpi() : _fallbackScreenDpi;
            return _referenceDpi > 0 ? Sensible(dpi / _referenceDpi) : 1.0f;
        }
    }
    return 1.0f;
}

void CanvasScaler::VisitOwnFields(FieldVisitor& visitor) {
    visitor.Property(
        "uiScaleMode",
        {[this] { return FieldValue(static_cast<int>(_mode)); },
         [this](const FieldValue& value) {
             // Both checks come before the assignment, so a refused value leaves the mode
             // unchanged.
             const auto* mode = std::get_if<int>(&value);
             if (!mode)
                 throw FormatException("The scale mode takes a whole number.");
             if (*mode < 0 || *mode > static_cast<int>(ScaleMode::ConstantPhysicalSize))
                 throw ArgumentOutOfRangeException(
                     "uiScaleMode",
                     "The scale mode is 0 (constant pixel size), 1 (scale with screen "
                     "size) or 2 (constant physical size), not " +
                         std::to_string(*mode) + ".");
             _mode = static_cast<ScaleMode>(*mode);
         }});
    visitor.Field("scaleFactor", &_scaleFactor);
    visitor.Field("referenceResolution", &_referenceResolution);
    visitor.Field("matchWidthOrHeight", &_matchWidthOrHeight);
    visitor.Field("fallbackScreenDpi", &_fallbackScreenDpi);
    visitor.Field("referenceDpi", &_referenceDpi);
}

}  // namespace Engine
