/*
 * Adds up what a loaded scene's textures would take in device memory and, when that is over the
 * budget, makes the scene's images skip their top levels. The object listens to the scene-loaded
 * event for its whole life; each event leads to Fit, which gathers the scene's distinct images,
 * sizes their levels for this device and hands the table to MemoryBudget. The chosen number of
 * levels is set on the images themselves, so nothing is kept here between scenes.
 */
#include "platform/render/internal/SceneTextureBudget.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/MemoryBudget.h"
#include "platform/graphics/Renderer.h"

namespace Engine {
namespace {

// Binary units with one decimal: 1572864 bytes read as 1.5 MiB.
std::string MiB(size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

// Every image the scene's renderers sample, each once however many textures share it.
std::vector<std::shared_ptr<TextureImage>> ImagesOf(Scene scene) {
    std::vector<std::shared_ptr<TextureImage>> images;
    std::set<const TextureImage*> seen;
    for (SceneObject* root : scene.GetRootObjects()) {
        for (MeshRenderer* renderer : root->GetComponentsInChildren<MeshRenderer>(true)) {
            for (const std::shared_ptr<Material>& material : renderer->SharedMaterials()) {
                if (!material)
                    continue;
                for (const auto& [name, slot] : material->Textures()) {
                    // The set compares addresses, not contents, so two separate images with equal
                    // pixels count as two.
                    if (slot.texture && seen.insert(slot.texture->Image().get()).second)
                        images.push_back(slot.texture->Image());
                }
            }
        }
    }
    return images;
}

}  // namespace

// The subscription holds this object's address, so the destructor has to remove an equal binding.
SceneTextureBudget::SceneTextureBudget(DeviceTextureFormats formats) : _formats(formats) {
    SceneManager::SceneLoaded() += Bind(this, &SceneTextureBudget::OnSceneLoaded);
}

SceneTextureBudget::~SceneTextureBudget() {
    SceneManager::SceneLoaded() -= Bind(this, &SceneTextureBudget::OnSceneLoaded);
}

void SceneTextureBudget::OnSceneLoaded(Scene scene, LoadSceneMode) {
    Fit(scene);
}

std::vector<size_t> SceneTextureBudget::DeviceLevelBytes(const TextureImage& image) const {
    std::vector<size_t> bytes;
    if (IsEncoded(image.Format())) {
        // Decoded with a whole chain down to one pixel.
        int width = image.Width(), height = image.Height();
        // A 4 x 2 image gives 4 x 2, 2 x 1 and 1 x 1: the shorter side stays at one while the
        // longer goes on halving.
        for (int i = FullChainLength(width, height); i > 0; --i) {
            bytes.push_back(TextureLevelBytes(TextureFormat::RGBA8, width, height));
            width = std::max(1, width / 2);
            height = std::max(1, height / 2);
        }
        return bytes;
    }
    for (size_t i = 0; i < image.LevelCount(); ++i) {
        const TextureLevel& level = image.Level(i);
        bytes.push_back(_formats.StoredLevelBytes(image.Format(), level.width, level.height));
    }
    return bytes;
}

void SceneTextureBudget::Fit(Scene scene) {
    const std::vector<std::shared_ptr<TextureImage>> images = ImagesOf(scene);
    std::vector<std::vector<size_t>> levelBytes;
    for (const auto& image : images)
        levelBytes.push_back(DeviceLevelBytes(*image));
    const size_t budget = MemoryBudget::TextureBytes();
    // The need with nothing skipped; a scene that exactly meets the budget is left alone.
    const size_t needed = MemoryBudget::BytesWithSkipped(levelBytes, 0);
    if (needed <= budget)
        return;
    const int skipped = MemoryBudget::LevelsToSkip(levelBytes, budget);
    for (const auto& image : images)
        image->SetSkippedLevels(skipped);
    // Each skipped level halves both sides, so two of them read as 1/4 size: a fraction of width
    // and height, not of bytes.
    const std::string over = "Textures of " + scene.Name() + " need " + MiB(needed) +
                             ", over the " +
                             std::string(DeviceClassName(MemoryBudget::CurrentDeviceClass())) +
                             " budget of " + MiB(budget);
    // Single levels have nothing to leave out.
    if (skipped == 0)
        Log::Warning(over + ": they have no smaller levels to draw");
    else
        Log::Warning(over + ": drawn at 1/" + std::to_string(1 << skipped) + " size (" +
                     MiB(MemoryBudget::BytesWithSkipped(levelBytes, skipped)) + ")");
}

}  // namespace Engine
