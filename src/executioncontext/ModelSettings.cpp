/*
 * Builds the fallback settings on first call and returns the same shared objects afterwards. They
 * are mutable, so a change made through one pointer is seen by every holder.
 */
#include "executioncontext/ModelSettings.h"

namespace Corvane::ModelsImporter {

const std::shared_ptr<QuillmereSettings>& QuillmereSettings::DEAFULT_QUILLMERE_SETTINGS() {
    static const std::shared_ptr<QuillmereSettings> defaults =
        std::make_shared<QuillmereSettings>(QuillmereSettings{.useGravity = true});
    return defaults;
}

const std::shared_ptr<ModelSettings>& ModelSettings::DEAFULT_MODEL_SETTINGS() {
    // The nested viewer settings are shared with DEAFULT_QUILLMERE_SETTINGS, not copied.
    static const std::shared_ptr<ModelSettings> defaults = std::make_shared<ModelSettings>(
        ModelSettings{.version = "0.0.0",
                      .quillmereSettings = QuillmereSettings::DEAFULT_QUILLMERE_SETTINGS()});
    return defaults;
}

}  // namespace Corvane::ModelsImporter
