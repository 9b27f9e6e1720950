#pragma once

#include <optional>

namespace Engine {

// The app's own full-screen loading overlay, as whatever draws one reports it in each frame it
// draws it: what a script driving the app, or a test, reads to tell whether the app is loading
// and how far along it is, without knowing the app's components. It belongs to the run.
class LoadingOverlay {
  public:
    // Called while the overlay is drawn in this frame's GUI, with the progress its bar shows
    // (0 while it shows none).
    static void ReportDrawn(float progress);
    // The progress of the overlay drawn in this frame's GUI; nothing when none was drawn (read
    // once the frame's OnGUI calls have run, such as at the end of the frame).
    static std::optional<float> Drawn();
};

}  // namespace Engine
