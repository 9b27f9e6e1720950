/*
 * Decides how many bytes a scene's textures may take and how many top levels to leave out so that
 * they fit. A figure set for the process wins; without one the budget follows from the device
 * class, which comes from the platform and the screen's diagonal. That figure is the only state
 * here and sits behind a mutex, while the level arithmetic works purely on its arguments.
 */
#include "platform/graphics/MemoryBudget.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/engine/Application.h"
#include "platform/engine/Screen.h"

namespace Engine {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

std::mutex g_budgetMutex;
std::optional<size_t> g_setBudget;

}  // namespace

std::string_view DeviceClassName(DeviceClass deviceClass) {
    switch (deviceClass) {
        case DeviceClass::Phone:
            return "phone";
        case DeviceClass::Tablet:
            return "tablet";
        case DeviceClass::Desktop:
            break;
    }
    // Desktop leaves the switch to land here, so a value outside the enumerators reads as a
    // desktop too.
    return "desktop";
}

DeviceClass MemoryBudget::ClassOf(bool mobilePlatform, float diagonalInches) {
    if (!mobilePlatform)
        return DeviceClass::Desktop;
    // The limit itself still counts as a phone: 6.5 gives Phone, 6.6 gives Tablet.
    return diagonalInches > kTabletDiagonalInches ? DeviceClass::Tablet : DeviceClass::Phone;
}

DeviceClass MemoryBudget::CurrentDeviceClass() {
    const float dpi = Screen::Dpi();
    // Pixels over dots per inch: 1080 x 1920 at 440 dpi is about 2203 / 440, or 5.0 inches, a
    // phone. Without a density, infinity lies above every limit, so a mobile platform yields
    // Tablet, and the division by zero is avoided.
    const float diagonal = dpi > 0 ? std::hypot(static_cast<float>(Screen::Width()),
                                                static_cast<float>(Screen::Height())) /
                                         dpi
                                   : std::numeric_limits<float>::infinity();
    return ClassOf(Application::IsMobilePlatform(), diagonal);
}

size_t MemoryBudget::TextureBudget(DeviceClass deviceClass) {
    // A 3 GB phone gives an app about a gigabyte before the system reclaims it, and the scene's
    // meshes, the frame's targets and the app itself need the other half; a tablet has twice
    // that; a desktop's graphics memory starts at 4 GiB, half of it for us.
    switch (deviceClass) {
        case DeviceClass::Phone:
            return 512 * kMiB;
        case DeviceClass::Tablet:
            return 1024 * kMiB;
        case DeviceClass::Desktop:
            break;
    }
    return 2048 * kMiB;
}

size_t MemoryBudget::TextureBytes() {
    {
        // The inner block ends the lock before the screen and platform are asked, so the mutex is
        // held only for the read.
        std::lock_guard lock(g_budgetMutex);
        // Tests whether a figure is set, not its value: a set 0 is a budget of 0 bytes.
        if (g_setBudget)
            return *g_setBudget;
    }
    return TextureBudget(CurrentDeviceClass());
}

void MemoryBudget::SetTextureBytes(std::optional<size_t> bytes) {
    std::lock_guard lock(g_budgetMutex);
    g_setBudget = bytes;
}

size_t MemoryBudget::BytesWithSkipped(std::span<const std::vector<size_t>> levelBytes,
                                      int skipped) {
    size_t total = 0;
    for (const std::vector<size_t>& levels : levelBytes) {
        if (levels.empty())
            continue;
        // A negative count acts as 0, and a short chain keeps its last level: three levels with 5
        // skipped start at level 2. The empty check above keeps size() - 1 from wrapping.
        const size_t first = std::min(static_cast<size_t>(std::max(skipped, 0)), levels.size() - 1);
        for (size_t level = first; level < levels.size(); ++level)
            total += levels[level];
    }
    return total;
}

int MemoryBudget::LevelsToSkip(std::span<const std::vector<size_t>> levelBytes, size_t budget) {
    size_t longest = 0;
    for (const std::vector<size_t>& levels : levelBytes)
        longest = std::max(longest, levels.size());
    int skipped = 0;
    // For one image of {64, 16, 4} and a budget of 20, the sums are 84, then 20, so the answer is
    // 1; a budget of 3 stops at 2 although 4 is still too much. Adding 1 on the left, not
    // subtracting it from longest, keeps an empty list from wrapping.
    while (static_cast<size_t>(skipped) + 1 < longest &&
           BytesWithSkipped(levelBytes, skipped) > budget)
        ++skipped;
    return skipped;
}

}  // namespace Engine
