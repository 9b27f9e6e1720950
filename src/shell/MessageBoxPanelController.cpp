/*
 * Fills, shows and hides one message box, keeping its current link in _infoUrl between calls.
 * OpenPanel stores text and link and then activates the panel; OpenWebsite later reads the stored
 * link, and ClosePanel clears it. A missing panel or text reference is reported by Start in
 * development builds only, and the other methods skip it.
 */
#include "shell/MessageBoxPanelController.h"

#include "platform/engine/Application.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

void MessageBoxPanelController::Start() {
    const bool development = Engine::Application::IsDevelopmentBuild();
    if (!_messageBoxPanel) {
        if (development)
            Engine::Log::Error("Info Panel is null. Attach it to MessageBoxPanelController");
    } else if (_messageBoxPanel->ActiveSelf()) {
        _messageBoxPanel->SetActive(false);
    }
    // Tested apart from the panel, so one start can report both references.
    if (!_infoTextComponent && development)
        Engine::Log::Error("Info Text is null. Attach it to MessageBoxPanelController");
}

void MessageBoxPanelController::OpenPanel(const std::string& messageToShow,
                                          const std::string& infoUrl) {
    if (_infoTextComponent && _infoTextComponent->GetText() != messageToShow)
        _infoTextComponent->SetText(messageToShow);
    // Replaced on each opening, even by an empty link, so a box reopened without closing cannot
    // keep the previous message's address.
    _infoUrl = infoUrl;
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Info(messageToShow);
    if (_messageBoxPanel && !_messageBoxPanel->ActiveSelf())
        _messageBoxPanel->SetActive(true);
}

void MessageBoxPanelController::OpenWebsite() {
    if (!_infoUrl.empty())
        Engine::Application::OpenURL(_infoUrl);
}

void MessageBoxPanelController::ClosePanel() {
    // Cleared before the panel is looked at, so the link goes even when the panel is unset or
    // already hidden.
    _infoUrl.clear();
    if (_messageBoxPanel && _messageBoxPanel->ActiveSelf())
        _messageBoxPanel->SetActive(false);
}

void MessageBoxPanelController::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Field("_infoUrl", &_infoUrl);
    visitor.Reference("_messageBoxPanel", Engine::ReferenceTo(&_messageBoxPanel));
    visitor.Reference("_infoTextComponent", Engine::ReferenceTo(&_infoTextComponent));
    visitor.Method("OpenWebsite", Engine::MethodOf(this, &MessageBoxPanelController::OpenWebsite));
    visitor.Method("ClosePanel", Engine::MethodOf(this, &MessageBoxPanelController::ClosePanel));
}
