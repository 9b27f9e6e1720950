#pragma once

#include <optional>

namespace Corvane::Core {

// The one tablet test of the app.
class DeviceUtils {
  public:
    // The screen diagonal (inches) above which a phone-platform device counts as a tablet.
    static constexpr float TABLET_DIAGONAL_INCHES = 6.5f;

    // From the screen's size in pixels and its density, computed once and kept for the process
    // (layout asks every frame). The same in either orientation; a density of 0 gives infinity.
    static float DeviceDiagonalSizeInInches(bool forceRecalculate = false);
    // Only Android and iOS devices can be tablets: those whose kept diagonal is strictly above
    // TABLET_DIAGONAL_INCHES. Never recalculates.
    static bool IsTablet();

  private:
    static inline std::optional<float> _diagonalInches;  // main thread only
};

}  // namespace Corvane::Core
