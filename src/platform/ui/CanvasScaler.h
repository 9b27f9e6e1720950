#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"

namespace Engine {

// How many pixels a unit of the canvas on its object is: every size, position and font size laid
// out under that canvas is in units, and units times the scale factor are pixels. Without an
// enabled scaler a canvas has one pixel a unit.
class CanvasScaler final : public Behaviour {
  public:
    enum class ScaleMode {
        // The constant scale factor ("scaleFactor"), whatever the screen.
        ConstantPixelSize,
        // The reference resolution scaled to the screen: by its width (match 0), its height
        // (match 1) or a blend of the two on a logarithmic scale, so that halfway between a
        // screen twice as wide and one half as high is a factor of 1.
        ScaleWithScreenSize,
        // A unit keeps its size on the display: the screen's density over the reference density,
        // with the fallback density when the screen does not tell its own.
        ConstantPhysicalSize,
    };

    ScaleMode UiScaleMode() const { return _mode; }
    void SetUiScaleMode(ScaleMode mode) { _mode = mode; }
    float ConstantScaleFactor() const { return _scaleFactor; }
    void SetConstantScaleFactor(float factor) { _scaleFactor = factor; }
    Vector2 ReferenceResolution() const { return _referenceResolution; }
    void SetReferenceResolution(Vector2 resolution) { _referenceResolution = resolution; }
    float MatchWidthOrHeight() const { return _matchWidthOrHeight; }
    void SetMatchWidthOrHeight(float match) { _matchWidthOrHeight = match; }
    float FallbackScreenDpi() const { return _fallbackScreenDpi; }
    void SetFallbackScreenDpi(float dpi) { _fallbackScreenDpi = dpi; }
    float ReferenceDpi() const { return _referenceDpi; }
    void SetReferenceDpi(float dpi) { _referenceDpi = dpi; }

    // The pixels a unit takes now, by the mode and the screen's facts. Always positive: settings
    // that give no sensible factor (a zero reference resolution, an empty screen) give 1.
    float ScaleFactor() const;

    void VisitOwnFields(FieldVisitor& visitor) override;

  private:
    ScaleMode _mode = ScaleMode::ConstantPixelSize;
    float _scaleFactor = 1.0f;
    Vector2 _referenceResolution{800, 600};
    float _matchWidthOrHeight = 0.0f;
    float _fallbackScreenDpi = 96.0f;
    float _referenceDpi = 96.0f;
};

}  // namespace Engine
