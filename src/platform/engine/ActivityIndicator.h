#pragma once

namespace Engine {

// The sizes of spinner a phone's system draws over the app.
enum class ActivityIndicatorStyle {
    Large,
    Small,
    // The "inverted" variants are drawn for light backgrounds.
    InversedLarge,
    InversedSmall,
};

// The system's own activity spinner, drawn by the phone over everything. It belongs to the run:
// a new run starts with it stopped and in the large style. The Linux player draws none, so this
// is what tests and embedders read. Outside a run, changes are ignored and it reads as stopped.
class ActivityIndicator {
  public:
    static void SetStyle(ActivityIndicatorStyle style);
    static ActivityIndicatorStyle Style();
    static void Start();
    static void Stop();
    static bool IsRunning();
};

}  // namespace Engine
