#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/AsyncOperation.h"

namespace Engine {

class AssetBundle;
class SceneBundleReader;
struct BundleContents;

// A bundle being read from memory, a step each frame. Progress rises from 0 to 1; once done it
// holds the bundle, or the error that names what is wrong with the bytes.
class AssetBundleCreateRequest final : public AsyncOperation {
  public:
    ~AssetBundleCreateRequest() override;

    // The bundle once done; null before and when reading failed.
    std::shared_ptr<AssetBundle> GetAssetBundle() const { return _bundle; }
    // Why reading failed (a FormatException for damaged bytes); null otherwise.
    std::exception_ptr Error() const { return _error; }

  private:
    friend class AssetBundle;
    friend class AssetBundleLoads;
    explicit AssetBundleCreateRequest(std::shared_ptr<const std::vector<uint8_t>> bytes);
    void Step();
    void Fail(std::exception_ptr error);

    // For the development build's line on how long reading took; before the reader, which takes
    // the bytes.
    std::chrono::steady_clock::time_point _started = std::chrono::steady_clock::now();
    size_t _byteCount = 0;
    int _steps = 0;
    std::unique_ptr<SceneBundleReader> _reader;
    std::shared_ptr<AssetBundle> _bundle;
    std::exception_ptr _error;
};

// A loaded scene bundle (see bundle/SceneBundleFormat.h): its meshes and textures use the
// loaded bytes in place, and its scenes load by name or path through SceneManager for as long as
// the bundle is loaded, that is until Unload() or until the last holder lets go of it. Loading and
// unloading happen on the main thread.
class AssetBundle {
  public:
    // Reads the bytes over the coming frames; they are shared, not copied.
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(
        std::shared_ptr<const std::vector<uint8_t>> bytes);
    // At once: a FileNotFoundException, an IOException, or a FormatException naming the file and
    // what is wrong with it.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& file);

    ~AssetBundle();
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

    // The paths of its scenes, in the bundle's order ("Assets/Scenes/Villa.unity").
    std::vector<std::string> GetAllScenePaths() const;
    bool IsLoaded() const { return _loaded != nullptr; }

    // Unload(unloadAllLoadedObjects) of every bundle that is loaded now.
    static void UnloadAllAssetBundles(bool unloadAllLoadedObjects);

    // Its scenes can no longer be loaded and it lets go of its meshes, materials and textures.
    // With `unloadAllLoadedObjects` the objects built from it are destroyed as well; without,
    // they stay, and their meshes and textures keep the bytes they use alive.
    void Unload(bool unloadAllLoadedObjects);

    // What a scene load job of this bundle shares with it; defined in AssetBundle.cpp.
    struct Loaded;

  private:
    friend class AssetBundleCreateRequest;
    explicit AssetBundle(std::shared_ptr<BundleContents> contents);

    std::vector<std::string> _scenePaths;
    std::shared_ptr<Loaded> _loaded;
};

}  // namespace Engine
