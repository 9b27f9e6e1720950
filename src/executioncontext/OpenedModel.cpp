/*
 * Holds one settings pointer for the whole process, null at first. Settings returns a reference to
 * the slot itself, so a kept reference shows later replacements.
 */
#include "executioncontext/OpenedModel.h"

#include <utility>

namespace Corvane::Quillmere {
namespace {

std::shared_ptr<ModelsImporter::ModelSettings>& Stored() {
    static std::shared_ptr<ModelsImporter::ModelSettings> settings;
    return settings;
}

}  // namespace

const std::shared_ptr<ModelsImporter::ModelSettings>& OpenedModel::Settings() {
    return Stored();
}

void OpenedModel::SetSettings(std::shared_ptr<ModelsImporter::ModelSettings> settings) {
    Stored() = std::move(settings);
}

}  // namespace Corvane::Quillmere
