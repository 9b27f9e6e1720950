#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Engine {

// The kinds of device whose memory the scenes' textures are fitted to.
enum class DeviceClass { Phone, Tablet, Desktop };

std::string_view DeviceClassName(DeviceClass deviceClass);  // "phone", "tablet", "desktop"

// How much device memory a loaded scene's textures may take. A scene that needs more is drawn
// with the top levels of its textures' chains left out, the same number for every texture, until
// it fits (see LevelsToSkip).
class MemoryBudget {
  public:
    // A phone-platform screen whose diagonal is above this is a tablet's: the line the app's
    // layout draws between the two.
    static constexpr float kTabletDiagonalInches = 6.5f;

    // Phones and tablets from the platform and the screen's diagonal (a screen that tells no
    // density counts as large); everything else is a desktop.
    static DeviceClass CurrentDeviceClass();
    static DeviceClass ClassOf(bool mobilePlatform, float diagonalInches);
    // The textures' share of a 3 GB phone, a tablet and a desktop's graphics memory.
    static size_t TextureBudget(DeviceClass deviceClass);

    // The budget in force: the current class's, unless a smaller (or larger) figure is set for
    // the process; nullopt goes back to the class's.
    static size_t TextureBytes();
    static void SetTextureBytes(std::optional<size_t> bytes);

    // The fewest top levels to leave out of every image so that the sum fits `budget`, where
    // `levelBytes[i][l]` is what level l of image i takes on the device. An image keeps at least
    // its last level, so the answer stops at the longest chain's last level even when that does
    // not fit.
    static int LevelsToSkip(std::span<const std::vector<size_t>> levelBytes, size_t budget);
    // What the images take with `skipped` top levels left out of each.
    static size_t BytesWithSkipped(std::span<const std::vector<size_t>> levelBytes, int skipped);
};

}  // namespace Engine
