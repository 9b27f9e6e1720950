/*
 * Fills the loader's model list from the names of packaged bundles and opens the one the user
 * taps. Intialize stores the loader, leaves its list as the visible panel and has one entry placed
 * for each name that belongs to the running platform. A tap runs LoadModel, which starts a routine
 * that reads the bundle's bytes; on success the viewing mode is recorded and the bytes go to the
 * loader's scene-opening routine. Everything visible belongs to the loader, which is held by a Ref
 * and looked up again in each callback, because it may be gone by the time the read ends.
 */
#include "viewing/QuillmereOfflineManager.h"

#include <filesystem>
#include <vector>

#include "cloud/QuillmereAws.h"
#include "executioncontext/QuillmereOfflineSettings.h"
#include "localisation/InvariantCase.h"
#include "localisation/LanguageManager.h"
#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "shell/GifLoadingIndicatorManager.h"
#include "shell/ScrollListViewElementScript.h"
#include "utilities/SceneObjectExstensions.h"
#include "utilities/StreamingAssetsUtils.h"
#include "utilities/TrasformExstensions.h"
#include "viewing/AssetBoundleLoader.h"
#include "viewing/AssetBoundleManager.h"

namespace Corvane::Quillmere {
namespace {

using Core::InvariantCase;

// Ordinal comparison with case ignored: both sides in upper case by the culture-free rules.
bool ContainsIgnoringCase(const std::string& text, const std::string& part) {
    // An empty part is found in every text.
    return InvariantCase::ToUpper(text).find(InvariantCase::ToUpper(part)) != std::string::npos;
}

// Whether `object` is `ancestor` or lies under it.
bool IsWithin(const Engine::SceneObject* object, const Engine::SceneObject* ancestor) {
    // The walk starts at the object itself and ends at the root, whose parent is null.
    for (; object != nullptr; object = object->Parent()) {
        if (object == ancestor)
            return true;
    }
    return false;
}

// The first active button under the entry whose object has this name.
Engine::Button& EntryButton(const ScrollListViewElementScript& entry, const char* name) {
    for (Engine::Button* button : entry.Owner()->GetComponentsInChildren<Engine::Button>()) {
        if (button->Owner()->Name() == name)
            return *button;
    }
    // When thrown while the list is being filled, this ends the filling; LoadLocalModels catches
    // it, and the entries already placed stay.
    throw Engine::InvalidOperationException("The model list's entry has no button named " +
                                            std::string(name) + ".");
}

}  // namespace

void QuillmereOfflineManager::Intialize(AssetBoundleLoader* assetBoundleLoader) {
    if (assetBoundleLoader == nullptr)
        throw Engine::ArgumentNullException("assetBoundleLoader");
    _assetBoundleLoader = assetBoundleLoader;

    // Only the model list shows. The object that holds this manager may sit beside the panels;
    // it stays on, for the routines that open a model run on it.
    Engine::SceneObject* modelList = assetBoundleLoader->SelectModelPanel();
    // A list without a parent has no siblings to switch off.
    if (Engine::SceneObject* panels = SceneObjectExstensions::GetParent(modelList)) {
        for (Engine::SceneObject* panel : SceneObjectExstensions::GetChildren(panels)) {
            // Switching off a panel that holds this manager would switch the manager off with it.
            if (!IsWithin(Owner(), panel))
                panel->SetActive(false);
        }
    }
    // Comes after the loop, which switches off the list too, as one of its parent's children.
    modelList->SetActive(true);

    LoadLocalModels();
}

// Relies on Intialize having just stored a loader that is not null. Errors are caught inside, so
// that the indicator is hidden on both the good and the bad path.
void QuillmereOfflineManager::LoadLocalModels() {
    AssetBoundleLoader& loader = *_assetBoundleLoader.Get();
    GifLoadingIndicatorManager* indicator = loader.LoadingIndicator();
    if (indicator)
        indicator->ShowLoadingIndicator();
    try {
        const std::string folder = QuillmereAws::GetPlatformFolder(Engine::Application::Platform());
        // Old entries go first, so filling the list again does not double them. The platform
        // folder is worked out before this, so a failure there leaves the old list standing.
        TrasformExstensions::DestroyChildren(loader.ScrollViewContent());
        const QuillmereOfflineSettings* settings = QuillmereOfflineSettings::Instance();
        // Without offline settings the list is simply empty; that is not treated as an error.
        const std::vector<std::string> names =
            settings ? settings->OfflineAssetBoundlesNames() : std::vector<std::string>();
        for (const std::string& name : names) {
            if (!ContainsIgnoringCase(name, folder)) {
                if (Engine::Application::IsDevelopmentBuild())
                    Engine::Log::Info("Skip " + name +
                                      " because not inside expected platform folder " + folder);
                continue;
            }
            PlaceEntry(name);
        }
    } catch (const std::exception& error) {
        loader.ManageException(error);
    }
    if (indicator)
        indicator->HideLoadingIndicator();
}

void QuillmereOfflineManager::PlaceEntry(const std::string& offlineAssetBoundlePath) {
    // The entry shows the file name without folder or extension: "win/House.unity3d" becomes
    // "House".
    ScrollListViewElementScript& entry = _assetBoundleLoader.Get()->PlaceListEntry(
        std::filesystem::path(offlineAssetBoundlePath).stem().string());
    // The click handlers may run long after this method has returned, so they hold a Ref and check
    // it instead of keeping a bare pointer.
    const Engine::Ref<QuillmereOfflineManager> self(this);
    // A tap disables the button at once, so a second tap does not open the model twice.
    auto opens = [self, offlineAssetBoundlePath](Engine::Button& button, bool vrModeEnabled) {
        // The path is captured by value, because the parameter is a reference that need not
        // outlive this call.
        return [self, offlineAssetBoundlePath, vrModeEnabled, target = Engine::Ref(&button)] {
            if (Engine::Button* tapped = target.Get())
                tapped->SetInteractable(false);
            if (QuillmereOfflineManager* manager = self.Get())
                manager->LoadModel(offlineAssetBoundlePath, vrModeEnabled, target);
        };
    };

    Engine::Button& vrButton = EntryButton(entry, ScrollListViewElementScript::kVRButtonName);
    // Where VR is not available the button stays visible but disabled, and gets no handler.
    if (AssetBoundleLoader::EnableVrButton())
        vrButton.OnClick() += Engine::Event<>::HandlerType(this, opens(vrButton, true));
    else
        vrButton.SetInteractable(false);
    Engine::Button& noVrButton = EntryButton(entry, ScrollListViewElementScript::kNoVRButtonName);
    noVrButton.OnClick() += Engine::Event<>::HandlerType(this, opens(noVrButton, false));
}

void QuillmereOfflineManager::LoadModel(const std::string& offlineAssetBoundlePath,
                                        bool vrModeEnabled,
                                        const Engine::Ref<Engine::Button>& button) {
    // The loader may have been destroyed between the filling of the list and the tap; there is
    // then nothing to open the model with.
    AssetBoundleLoader* loader = _assetBoundleLoader.Get();
    if (loader == nullptr)
        return;
    try {
        if (GifLoadingIndicatorManager* indicator = loader->LoadingIndicator()) {
            indicator->ShowLoadingIndicator();
            const Core::LanguageManager* language = Core::LanguageManager::Instance();
            // Reads "LOADING..." when there is no language manager.
            indicator->SetLoadingText(
                InvariantCase::ToUpper(language ? language->Get("Loading") : "Loading") + "...");
        }
        // The callbacks run inside the routine, which ends with this manager, so they may use it.
        auto opened = [this, vrModeEnabled](std::vector<uint8_t> data) {
            // The mode is set before the scene routine starts, so that it is already in place when
            // the opened scene is set up with a headset or a walk rig.
            if (AssetBoundleManager* models = AssetBoundleManager::Instance())
                models->SetVRModeEnabled(vrModeEnabled);
            // The bytes are moved on, which spares a second copy of a possibly large bundle.
            if (AssetBoundleLoader* owner = _assetBoundleLoader.Get())
                StartCoroutine(owner->InstantiateAssetBundleSceneContent(std::move(data)));
        };
        auto progressed = [this](float progress) {
            if (AssetBoundleLoader* owner = _assetBoundleLoader.Get()) {
                if (GifLoadingIndicatorManager* indicator = owner->LoadingIndicator())
                    indicator->SetProgress(progress);
            }
        };
        // The button comes back, so that the user may try again: nothing else is shown.
        auto failed = [this, button](const std::string& message) {
            Engine::Log::Error(message);
            if (AssetBoundleLoader* owner = _assetBoundleLoader.Get()) {
                if (GifLoadingIndicatorManager* indicator = owner->LoadingIndicator())
                    indicator->HideLoadingIndicator();
            }
            // The entry may have been destroyed during the read, so the button is checked before
            // it is enabled again.
            if (Engine::Button* tapped = button.Get())
                tapped->SetInteractable(true);
        };
        // The read goes on after LoadModel has returned, and its failures are reported through the
        // failed callback. The catch below deals with what is thrown while the opening is being
        // prepared or started.
        StartCoroutine(Core::StreamingAssetsUtils::GetFileBytesContet(
            offlineAssetBoundlePath, std::move(opened), std::move(progressed), std::move(failed)));
    } catch (const std::exception& error) {
        // The button is enabled here as well, or the tap that disabled it would have been the last
        // one possible for this entry.
        loader->ManageException(error);
        if (Engine::Button* tapped = button.Get())
            tapped->SetInteractable(true);
    }
}

}  // namespace Corvane::Quillmere
