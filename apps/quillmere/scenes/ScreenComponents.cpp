#include "ScreenComponents.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "executioncontext/QuillmereOfflineSettings.h"
#include "localisation/LanguageManager.h"
#include "localisation/SceneTextI18n.h"
#include "localisation/TextI18n.h"
#include "localisation/UIStyledTextI18n.h"
#include "platform/bundle/ComponentTypes.h"
#include "platform/screens/UiComponentTypes.h"
#include "quality/QualityRestorer.h"
#include "shell/CarouselIndicatorsManager.h"
#include "shell/DelayedStart.h"
#include "shell/GifLoadingIndicatorManager.h"
#include "shell/HomeController.h"
#include "shell/InfoPanelController.h"
#include "shell/MessageBoxPanelController.h"
#include "shell/ModelSelectorAnimation.h"
#include "shell/ModelSelectorController.h"
#include "shell/QuillmereAppUIController.h"
#include "shell/QuillmereUICanvasResolutionManager.h"
#include "shell/QuitApplicationBackButtonManager.h"
#include "shell/SceneLoaderFinder.h"
#include "shell/ScrollListViewElementScript.h"
#include "shell/ScrollRectSensitivityFixer.h"
#include "shell/WizardTextImageElement.h"
#include "shell/WizardTextImageManager.h"
#include "utilities/OverlapRemover.h"
#include "viewing/AssetBoundleLoader.h"
#include "viewing/QuillmereOfflineManager.h"

namespace Quillmere::Player {

void RegisterScreenComponentTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Engine::ComponentTypes;
        Engine::RegisterUiComponentTypes();
        // The app's components go by their qualified names, the global namespace's by their
        // bare ones.
        ComponentTypes::Register<Corvane::Core::LanguageManager>("Corvane.Core.LanguageManager");
        ComponentTypes::Register<TextI18n>("TextI18n");
        ComponentTypes::Register<SceneTextI18n>("SceneTextI18n");
        ComponentTypes::Register<UIStyledTextI18n>("UIStyledTextI18n");
        ComponentTypes::Register<QuitApplicationBackButtonManager>(
            "QuitApplicationBackButtonManager");
        // Puts the default quality level back while the app is in the background and when it
        // quits, whatever a model scene's adaptation chose. It keeps itself across scene
        // changes, so the first scene's file brings it only while none exists: the first scene
        // opened again (back from a model) finds the one it made before.
        ComponentTypes::Register<Corvane::Core::QualityRestorer>("Corvane.Core.QualityRestorer");
        // The packaged models of an offline build; it keeps itself across scene changes as the
        // quality restorer does.
        ComponentTypes::Register<Corvane::Quillmere::QuillmereOfflineSettings>(
            "Corvane.Quillmere.QuillmereOfflineSettings");
        ComponentTypes::Register<GifLoadingIndicatorManager>("GifLoadingIndicatorManager");
        ComponentTypes::Register<QuillmereAppUIController>("QuillmereAppUIController");
        ComponentTypes::Register<HomeController>("HomeController");
        ComponentTypes::Register<InfoPanelController>("InfoPanelController");
        ComponentTypes::Register<MessageBoxPanelController>("MessageBoxPanelController");
        ComponentTypes::Register<ModelSelectorController>("ModelSelectorController");
        ComponentTypes::Register<ModelSelectorAnimation>("ModelSelectorAnimation");
        ComponentTypes::Register<ScrollListViewElementScript>("ScrollListViewElementScript");
        ComponentTypes::Register<SceneLoaderFinder>("SceneLoaderFinder");
        ComponentTypes::Register<Corvane::Core::ScrollRectSensitivityFixer>(
            "Corvane.Core.ScrollRectSensitivityFixer");
        ComponentTypes::Register<Corvane::Quillmere::QuillmereUICanvasResolutionManager>(
            "Corvane.Quillmere.QuillmereUICanvasResolutionManager");
        ComponentTypes::Register<Corvane::Core::DelayedStart>("Corvane.Core.DelayedStart");
        // A model's scene may carry it on parts to drop where they overlap others.
        ComponentTypes::Register<OverlapRemover>("OverlapRemover");
        ComponentTypes::Register<Corvane::Core::WizardTextImageManager>(
            "Corvane.Core.WizardTextImageManager");
        ComponentTypes::Register<Corvane::Core::WizardTextImageElement>(
            "Corvane.Core.WizardTextImageElement");
        ComponentTypes::Register<Corvane::Core::CarouselIndicatorsManager>(
            "Corvane.Core.CarouselIndicatorsManager");
        ComponentTypes::Register<Corvane::Quillmere::AssetBoundleLoader>(
            "Corvane.Quillmere.AssetBoundleLoader");
        ComponentTypes::Register<Corvane::Quillmere::QuillmereOfflineManager>(
            "Corvane.Quillmere.QuillmereOfflineManager");
    });
}

std::vector<std::string> SceneNames(const std::filesystem::path& dataFolder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder / "scenes", error)) {
        if (entry.path().extension() == ".json" && entry.is_regular_file(error))
            names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace Quillmere::Player
