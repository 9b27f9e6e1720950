/*
 * Converts model settings to and from JSON text. All the reading entry points end in
 * DeserializeString, so files, byte buffers and strings follow the same rules. That method starts
 * from a record with default values and overwrites only the fields it can read, which is how
 * partial or older texts still load. Only text that is not a JSON object, or a file that cannot be
 * opened, stops it with an exception.
 */
#include "viewing/ModelSettingsSerializer.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/storage/AtomicFile.h"

namespace Corvane::ModelsImporter {
namespace {

using nlohmann::json;

// The UTF-8 encoding of the mark that some editors put in front of a text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A known key holding another kind of value counts as missing, so that the model still opens;
// the line says which key was passed over.
void WarnWrongKind(const char* key, const json& value) {
    Engine::Log::Warning(std::string("Model settings: \"") + key + "\" holds " + value.type_name() +
                         ", not the value it should; its default is used.");
}

// The field is assigned only once the conversion has succeeded, so a missing key or a wrong kind
// leaves the value the caller put there. A JSON null counts as a wrong kind and is warned about.
template <class T>
void ReadKey(const json& object, const char* key, T& field) {
    const auto found = object.find(key);
    if (found == object.end())
        return;
    try {
        field = found->get<T>();
    } catch (const json::exception&) {
        WarnWrongKind(key, *found);
    }
}

}  // namespace

std::string ModelSettingsSerializer::Serialize(const ModelSettings& modelSettings) {
    // A copy, so that a record without viewer settings can be written without being changed.
    const QuillmereSettings viewer =
        modelSettings.quillmereSettings ? *modelSettings.quillmereSettings : QuillmereSettings{};
    // The fields in their declared order, as the tool that prepares models writes them.
    nlohmann::ordered_json text = nlohmann::ordered_json::object();
    // The ordered type keeps the order of insertion; the plain json type would sort the keys and
    // put "quillmereSettings" before "version".
    text["version"] = modelSettings.version;
    text["quillmereSettings"] = {{"useGravity", viewer.useGravity}};
    return text.dump();
}

void ModelSettingsSerializer::Serialize(const ModelSettings& modelSettings,
                                        const std::filesystem::path& filePath) {
    // Built in full before the file is touched, so an exception while serializing leaves an
    // existing file as it was.
    const std::string text = Serialize(modelSettings);
    // The permissions amount to 0644: the owner may write, everyone may read.
    Engine::AtomicFile::Write(
        filePath, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
            std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

std::shared_ptr<ModelSettings> ModelSettingsSerializer::DeserializeString(
    std::string_view jsonContent) {
    if (jsonContent.starts_with(kByteOrderMark))
        jsonContent.remove_prefix(kByteOrderMark.size());
    json text;
    // The library's exception is translated, so callers meet one exception type for malformed
    // text.
    try {
        text = json::parse(jsonContent);
    } catch (const json::exception& error) {
        throw Engine::FormatException(std::string("Model settings are not JSON: ") + error.what());
    }
    if (!text.is_object())
        throw Engine::FormatException("Model settings: the text is a JSON " +
                                      std::string(text.type_name()) + ", not an object.");
    auto settings = std::make_shared<ModelSettings>();
    ReadKey(text, "version", settings->version);
    // Created even when the key is absent, so that readers of a loaded record find viewer settings
    // there.
    settings->quillmereSettings = std::make_shared<QuillmereSettings>();
    // A missing key passes silently, while {"quillmereSettings":5} logs a warning; both leave
    // useGravity at its default.
    if (const auto viewer = text.find("quillmereSettings"); viewer != text.end()) {
        if (viewer->is_object())
            ReadKey(*viewer, "useGravity", settings->quillmereSettings->useGravity);
        else
            WarnWrongKind("quillmereSettings", *viewer);
    }
    return settings;
}

std::shared_ptr<ModelSettings> ModelSettingsSerializer::DeserializeFile(
    const std::filesystem::path& filePath) {
    // Binary mode hands the bytes to the parser without newline translation.
    std::ifstream file(filePath, std::ios::binary);
    if (!file)
        throw Engine::FileNotFoundException("Could not find file '" + filePath.string() + "'.");
    // An empty file gives an empty text, which the parser rejects, so it ends as a FormatException
    // rather than as default settings.
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return DeserializeString(text);
}

std::shared_ptr<ModelSettings> ModelSettingsSerializer::Deserialize(
    const std::vector<uint8_t>& fileContent) {
    // The view does not copy the bytes; they need to last only for this call, since the record
    // holds its own values.
    return DeserializeString(
        std::string_view(reinterpret_cast<const char*>(fileContent.data()), fileContent.size()));
}

}  // namespace Corvane::ModelsImporter
