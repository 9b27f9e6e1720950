/*
 * Gives typed, static access to two JSON stores, one for preferences and one for secrets, which
 * share their code but no file, map or lock. Each call fetches its store from a function that
 * builds it on first use and forwards to it. Reads pass through GetAs, which compares the stored
 * kind with the one asked for.
 */
#include "platform/storage/Preferences.h"

#include "platform/engine/Application.h"
#include "platform/storage/KeyValueFile.h"

namespace Engine {
namespace {

// A local static is built once, even when several threads make the first call. The lambda puts off
// asking for the data folder until the store is first used.
KeyValueFile& PreferencesFile() {
    static KeyValueFile file([] { return Application::PersistentDataPath() / "preferences.json"; });
    return file;
}

KeyValueFile& SecureFile() {
    static KeyValueFile file(
        [] { return Application::PersistentDataPath() / "secure-store.json"; });
    return file;
}

// Builds a map in which each text is a string Value, then hands it over in one call, so the file
// is written at most once.
void SetStringsOf(KeyValueFile& file, const std::map<std::string, std::string>& entries) {
    file.SetAll({entries.begin(), entries.end()});
}

// T is deduced from the default, so the type of the default decides which kind is accepted.
// Nothing is converted: after SetInt("volume", 3), GetFloat("volume", 0.5f) answers 0.5.
template <class T>
T GetAs(KeyValueFile& file, const std::string& key, T defaultValue) {
    auto value = file.Get(key);
    if (!value)
        return defaultValue;
    const T* typed = std::get_if<T>(&*value);
    return typed ? *typed : defaultValue;
}

}  // namespace

std::string Preferences::GetString(const std::string& key, const std::string& defaultValue) {
    return GetAs(PreferencesFile(), key, defaultValue);
}
void Preferences::SetString(const std::string& key, const std::string& value) {
    PreferencesFile().Set(key, value);
}
void Preferences::SetStrings(const std::map<std::string, std::string>& entries) {
    SetStringsOf(PreferencesFile(), entries);
}
int Preferences::GetInt(const std::string& key, int defaultValue) {
    return GetAs(PreferencesFile(), key, defaultValue);
}
void Preferences::SetInt(const std::string& key, int value) {
    PreferencesFile().Set(key, value);
}
float Preferences::GetFloat(const std::string& key, float defaultValue) {
    return GetAs(PreferencesFile(), key, defaultValue);
}
void Preferences::SetFloat(const std::string& key, float value) {
    PreferencesFile().Set(key, value);
}
// Looks at the key alone, so it can be true where a getter of another kind still answers its
// default.
bool Preferences::HasKey(const std::string& key) {
    return PreferencesFile().Has(key);
}
void Preferences::DeleteKey(const std::string& key) {
    PreferencesFile().Delete(key);
}
void Preferences::DeleteAll() {
    PreferencesFile().DeleteAll();
}
void Preferences::Reload() {
    PreferencesFile().Reload();
}
// Asking for the path also loads the file when that has not happened yet.
std::filesystem::path Preferences::File() {
    return PreferencesFile().Path();
}

std::string SecureStore::Get(const std::string& key, const std::string& defaultValue) {
    return GetAs(SecureFile(), key, defaultValue);
}
void SecureStore::Set(const std::string& key, const std::string& value) {
    SecureFile().Set(key, value);
}
void SecureStore::SetStrings(const std::map<std::string, std::string>& entries) {
    SetStringsOf(SecureFile(), entries);
}
bool SecureStore::Has(const std::string& key) {
    return SecureFile().Has(key);
}
void SecureStore::Delete(const std::string& key) {
    SecureFile().Delete(key);
}
void SecureStore::Reload() {
    SecureFile().Reload();
}
std::filesystem::path SecureStore::File() {
    return SecureFile().Path();
}

}  // namespace Engine
