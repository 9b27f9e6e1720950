#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "executioncontext/ModelSettings.h"

namespace Corvane::ModelsImporter {

// The JSON form of a model's settings: {"version":"0.0.0","quillmereSettings":{"useGravity":true}}.
// Reading ignores keys it does not know and leaves a missing key at the value a new record has; a
// known key of the wrong kind is read as missing, with a warning naming it. Text that is not a
// JSON object is a FormatException saying why.
class ModelSettingsSerializer {
  public:
    static constexpr const char* MODEL_SETTINGS_GAME_OBJECT_NAME = "SettingsTextGameObject";
    static constexpr const char* MODEL_SETTINGS_FILE_NAME_SUFFIX = "_settings";
    static constexpr const char* MODEL_SETTINGS_FILE_EXTENSION = ".json";

    // Compact JSON (no indentation); settings without viewer settings are written with the
    // values a new record has.
    static std::string Serialize(const ModelSettings& modelSettings);
    static void Serialize(const ModelSettings& modelSettings,
                          const std::filesystem::path& filePath);

    static std::shared_ptr<ModelSettings> DeserializeString(std::string_view jsonContent);
    static std::shared_ptr<ModelSettings> DeserializeFile(const std::filesystem::path& filePath);
    static std::shared_ptr<ModelSettings> Deserialize(const std::vector<uint8_t>& fileContent);
};

}  // namespace Corvane::ModelsImporter
