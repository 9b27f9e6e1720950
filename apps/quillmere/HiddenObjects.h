#pragma once

#include <string>
#include <vector>

#include "platform/engine/SceneManager.h"

namespace Quillmere::Player {

// `quillmere --hide PATH`: switches objects of the scenes that load off, each named by its path
// of names from a root object as screen files name it ("PhoneLayout/Splash"), as soon as its
// scene has loaded, so that a screenshot shows what lies beneath a panel that nothing hides yet.
class HiddenObjects {
  public:
    explicit HiddenObjects(std::vector<std::string> paths);
    ~HiddenObjects();
    HiddenObjects(const HiddenObjects&) = delete;
    HiddenObjects& operator=(const HiddenObjects&) = delete;

    // The paths that no scene loaded so far held.
    std::vector<std::string> NotFound() const;

  private:
    void OnSceneLoaded(Engine::Scene scene, Engine::LoadSceneMode mode);

    std::vector<std::string> _paths;
    std::vector<bool> _found;
};

}  // namespace Quillmere::Player
