#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace Engine {

// The user's stored choices, in "preferences.json" in the persistent folder, on disk after every
// change. A value read as another kind than it was stored as answers the default.
class Preferences {
  public:
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetString(const std::string& key, const std::string& value);
    // Several entries that belong together, in one write of the file: a crash leaves all of them
    // or none of them changed.
    static void SetStrings(const std::map<std::string, std::string>& entries);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetInt(const std::string& key, int value);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static void SetFloat(const std::string& key, float value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static void Reload();
    static std::filesystem::path File();
};

// Device-local secrets (keys), in their own owner-only file beside the preferences, never
// mixed with the plain preferences.
class SecureStore {
  public:
    static std::string Get(const std::string& key, const std::string& defaultValue = "");
    static void Set(const std::string& key, const std::string& value);
    // As Preferences::SetStrings: all the entries or none in one write.
    static void SetStrings(const std::map<std::string, std::string>& entries);
    static bool Has(const std::string& key);
    static void Delete(const std::string& key);
    static void Reload();
    static std::filesystem::path File();
};

}  // namespace Engine
