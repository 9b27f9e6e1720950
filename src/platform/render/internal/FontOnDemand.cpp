/*
 * Opens the atlas at the first Get() and keeps the outcome, good or bad, for later calls.
 */
#include "platform/render/internal/FontOnDemand.h"

#include <exception>

#include "platform/engine/Log.h"

namespace Engine {

FontOnDemand::FontOnDemand(std::filesystem::path file, std::string withoutIt)
    : _file(std::move(file)), _withoutIt(std::move(withoutIt)) {}

FontAtlas* FontOnDemand::Get() {
    if (!_atlas && !_failed) {
        try {
            _atlas = std::make_unique<FontAtlas>(_file);
        } catch (const std::exception& error) {
            // Without this flag each later Get() would open the file and log the error again.
            _failed = true;
            Log::Error(std::string(error.what()) + "; " + _withoutIt);
        }
    }
    return _atlas.get();
}

void FontOnDemand::BeginFrame() {
    if (_atlas)
        _atlas->BeginFrame();
}

}  // namespace Engine
