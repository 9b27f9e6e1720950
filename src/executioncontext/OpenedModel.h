#pragma once

#include <memory>

#include "executioncontext/ModelSettings.h"

namespace Corvane::Quillmere {

// The settings of the model whose scene is open. The model scene set-up reads them from the scene
// and leaves them here, below both the set-up and the parts of the scene that follow them (the
// gaze walker its gravity), so that those parts need nothing of the set-up. None until a model
// scene is set up and after its back action.
class OpenedModel {
  public:
    OpenedModel() = delete;

    static const std::shared_ptr<ModelsImporter::ModelSettings>& Settings();
    static void SetSettings(std::shared_ptr<ModelsImporter::ModelSettings> settings);
};

}  // namespace Corvane::Quillmere
