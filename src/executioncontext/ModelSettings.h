#pragma once

#include <memory>
#include <string>

namespace Corvane::ModelsImporter {

// The viewer's own settings for one model.
struct QuillmereSettings {
    bool useGravity = false;

    // Gravity on: what a model without any settings gets.
    static const std::shared_ptr<QuillmereSettings>& DEAFULT_QUILLMERE_SETTINGS();
};

// The settings record a model scene carries, as the tool that prepares models writes it.
struct ModelSettings {
    std::string version = "0.0.0";
    std::shared_ptr<QuillmereSettings> quillmereSettings;

    // Version "0.0.0" with the default viewer settings; the same object every time.
    static const std::shared_ptr<ModelSettings>& DEAFULT_MODEL_SETTINGS();
};

}  // namespace Corvane::ModelsImporter
