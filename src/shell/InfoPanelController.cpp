/*
 * Opens and closes an information panel and, once at the start, turns its text from a translation
 * key into the translation followed by the app's version. The panel and the text are independent
 * references, and either may be absent without stopping the other from working.
 */
#include "shell/InfoPanelController.h"

#include "localisation/LanguageManager.h"
#include "platform/engine/Application.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

void InfoPanelController::Start() {
    if (!infoPanel) {
        if (Engine::Application::IsDevelopmentBuild())
            Engine::Log::Error("Info Panel is null. Attach it to InfoPanelController");
    } else {
        // A panel left open in the scene is hidden here, so it starts closed in either case.
        closePanel();
    }
    if (!infoTextComponent) {
        if (Engine::Application::IsDevelopmentBuild())
            Engine::Log::Error("InfoPanelController - Missing infoTextComponent");
        return;
    }
    const auto* languages = Corvane::Core::LanguageManager::Instance();
    // The text set in the scene is the lookup key, and it is shown as it stands when there is no
    // LanguageManager. It is overwritten below, so running this a second time would look up the
    // finished text instead.
    const std::string& key = infoTextComponent->GetText();
    infoTextComponent->SetText((languages ? languages->Get(key) : key) + "\nQuillmere version " +
                               Engine::Application::Version());
}

void InfoPanelController::openPanel() {
    if (infoPanel && !infoPanel->ActiveSelf())
        infoPanel->SetActive(true);
}

void InfoPanelController::closePanel() {
    if (infoPanel && infoPanel->ActiveSelf())
        infoPanel->SetActive(false);
}

void InfoPanelController::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Reference("infoPanel", Engine::ReferenceTo(&infoPanel));
    visitor.Reference("infoTextComponent", Engine::ReferenceTo(&infoTextComponent));
    visitor.Method("openPanel", Engine::MethodOf(this, &InfoPanelController::openPanel));
    visitor.Method("closePanel", Engine::MethodOf(this, &InfoPanelController::closePanel));
}
