#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace Engine {

// A small store of named values in one JSON file, read once on first use and written through on
// every change, atomically and readable by the owner only. A file that is not valid JSON is moved
// aside under a new name (and logged) and the store starts empty, so a damaged file never stops
// the app and its bytes are kept for inspection.
class KeyValueFile {
  public:
    using Value = std::variant<int, float, std::string>;

    // `locate` gives the file's path when the store is first used.
    explicit KeyValueFile(std::function<std::filesystem::path()> locate);

    std::optional<Value> Get(const std::string& key);
    void Set(const std::string& key, Value value);
    // Sets every entry with one write of the file, so that no crash leaves some of them
    // changed and others not. When one cannot be stored, none is.
    void SetAll(const std::map<std::string, Value>& entries);
    bool Has(const std::string& key);
    void Delete(const std::string& key);
    void DeleteAll();
    // Forgets what was read, so the next use reads the file again (as a new process would).
    void Reload();
    std::filesystem::path Path();

  private:
    void EnsureLoaded();
    void Save();

    std::mutex _mutex;
    std::function<std::filesystem::path()> _locate;
    std::filesystem::path _path;
    bool _loaded = false;
    std::map<std::string, Value> _values;
};

}  // namespace Engine
