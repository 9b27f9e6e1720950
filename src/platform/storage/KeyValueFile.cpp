/*
 * Mirrors one JSON object on disk in a map of int, float and string values. Public calls take the
 * mutex, and those that need the values or the path then go through EnsureLoaded, which finds the
 * path and fills the map once. A change is made in the map first and then Save writes the whole
 * map again. The mutex is not recursive, so EnsureLoaded and Save expect it to be held already and
 * must not call a public method.
 */
#include "platform/storage/KeyValueFile.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/JsonNumbers.h"
#include "platform/engine/Log.h"
#include "platform/storage/AtomicFile.h"

namespace Engine {
namespace {

// Each value keeps its kind, so an integer stays an integer and a float a float.
nlohmann::json ToJson(const KeyValueFile::Value& value) {
    // The list of two pairs, each led by a string, becomes a JSON object. The int 3 under "volume"
    // is stored as {"volume": {"type": "int", "value": 3}}.
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            const char* kind = std::is_same_v<T, int>     ? "int"
                               : std::is_same_v<T, float> ? "float"
                                                          : "string";
            return nlohmann::json{{"type", kind}, {"value", v}};
        },
        value);
}

// Gives nothing for an entry of another shape or an unknown type. EnsureLoaded leaves such an
// entry out, and the next save writes the file without it.
std::optional<KeyValueFile::Value> FromJson(const nlohmann::json& entry) {
    if (!entry.is_object() || !entry.contains("type") || !entry.contains("value"))
        return {};
    const auto& type = entry["type"];
    const auto& value = entry["value"];
    if (type == "int")
        return JsonInt(value);
    if (type == "float")
        return JsonFloat(value);
    if (type == "string" && value.is_string())
        return value.get<std::string>();
    return {};
}

// JSON holds text only. A key or value that is not valid UTF-8 cannot be written, and once kept
// in memory it would make every later save fail, so it is refused before it gets there.
bool Storable(const std::string& key, const KeyValueFile::Value& value) {
    try {
        nlohmann::json document;
        document[key] = ToJson(value);
        // The text is thrown away: dump is called because it throws on invalid UTF-8, which the
        // assignment above does not check.
        document.dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

}  // namespace

KeyValueFile::KeyValueFile(std::function<std::filesystem::path()> locate)
    : _locate(std::move(locate)) {}

void KeyValueFile::EnsureLoaded() {
    if (_loaded)
        return;
    _loaded = true;
    _values.clear();
    _path = _locate();
    std::ifstream in(_path, std::ios::binary);
    if (!in)
        return;  // nothing stored yet
    std::stringstream content;
    content << in.rdbuf();
    in.close();
    try {
        auto document = nlohmann::json::parse(content.str());
        // Valid JSON of another kind, such as [1], takes the same way out as text that does not
        // parse.
        if (!document.is_object())
            throw std::runtime_error("not an object");
        for (const auto& [key, entry] : document.items()) {
            if (auto value = FromJson(entry))
                _values[key] = *value;
        }
    } catch (const std::exception&) {
        auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
        auto aside = _path;
        // The clock's ticks keep the names of several damaged files apart, and += adds to the file
        // name, so the copy stays in the same folder.
        aside += ".damaged-" + std::to_string(stamp);
        std::error_code error;
        std::filesystem::rename(_path, aside, error);
        Log::Warning("The stored file " + _path.string() + " is not valid; it was moved to " +
                     aside.string() + " and the app starts without its values.");
        // An exception in the middle of the loop can leave the first entries in the map; half a
        // file is not kept.
        _values.clear();
    }
}

void KeyValueFile::Save() {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, value] : _values)
        document[key] = ToJson(value);
    // This stands outside the try because the keys and texts in the map came from parsed JSON or
    // passed Storable, so they are valid UTF-8.
    std::string text = document.dump(2);
    try {
        AtomicFile::Write(_path,
                          std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    } catch (const std::exception& error) {
        // The values stay in memory; the file keeps its previous content.
        Log::Error(std::string("Cannot save ") + _path.string() + ": " + error.what());
    }
}

std::optional<KeyValueFile::Value> KeyValueFile::Get(const std::string& key) {
    std::lock_guard lock(_mutex);
    EnsureLoaded();
    auto found = _values.find(key);
    if (found == _values.end())
        return {};
    return found->second;
}

void KeyValueFile::Set(const std::string& key, Value value) {
    // Takes no lock here, since SetAll locks the same mutex and a second lock on this thread would
    // hang.
    SetAll({{key, std::move(value)}});
}

void KeyValueFile::SetAll(const std::map<std::string, Value>& entries) {
    std::lock_guard lock(_mutex);
    EnsureLoaded();
    // All entries are checked before the first is changed, so one bad entry leaves the map and the
    // file as they were.
    for (const auto& [key, value] : entries) {
        if (!Storable(key, value)) {
            Log::Error("A value was not stored: keys and text values must be valid UTF-8.");
            return;
        }
    }
    bool changed = false;
    for (const auto& [key, value] : entries) {
        auto found = _values.find(key);
        // Variants are equal only when kind and value both match: int 1 over float 1.0 is a change
        // and is written, while int 1 over int 1 costs no write.
        if (found != _values.end() && found->second == value)
            continue;
        _values.insert_or_assign(key, value);
        changed = true;
    }
    if (changed)
        Save();
}

bool KeyValueFile::Has(const std::string& key) {
    std::lock_guard lock(_mutex);
    EnsureLoaded();
    return _values.contains(key);
}

void KeyValueFile::Delete(const std::string& key) {
    std::lock_guard lock(_mutex);
    EnsureLoaded();
    if (_values.erase(key) > 0)
        Save();
}

void KeyValueFile::DeleteAll() {
    std::lock_guard lock(_mutex);
    EnsureLoaded();
    _values.clear();
    Save();
}

void KeyValueFile::Reload() {
    std::lock_guard lock(_mutex);
    // Nothing is read here. The next call that needs the values clears the map, asks _locate for
    // the path again and reads the file.
    _loaded = false;
}

std::filesystem::path KeyValueFile::Path() {
    std::lock_guard lock(_mutex);
    // The path is empty until the first load has asked _locate for it.
    EnsureLoaded();
    return _path;
}

}  // namespace Engine
