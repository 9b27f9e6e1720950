#pragma once

#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"

namespace Corvane::Quillmere {

// The model bundles an offline build carries in its packaged data: each a path relative to the
// data folder, with the platform's folder name in it. A non-empty list puts the whole app in
// offline mode (no sign-in, no cloud list, the network taken as present). One instance for the
// run, kept across scene changes; the first scene brings it from the template "OfflineSettings".
class QuillmereOfflineSettings final : public Engine::Behaviour {
  public:
    // The one instance, found in the loaded scenes or created; null once the app is quitting.
    static QuillmereOfflineSettings* Instance();

    const std::vector<std::string>& OfflineAssetBoundlesNames() const {
        return _offlineAssetBoundlesNames;
    }
    void SetOfflineAssetBoundlesNames(std::vector<std::string> names) {
        _offlineAssetBoundlesNames = std::move(names);
    }
    bool OfflineModeEnable() const { return !_offlineAssetBoundlesNames.empty(); }

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    std::vector<std::string> _offlineAssetBoundlesNames;
};

}  // namespace Corvane::Quillmere
