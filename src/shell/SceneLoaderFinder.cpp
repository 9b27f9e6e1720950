/*
 * Searches for the object anew on each GUI pass, so the label follows a loader that appears or
 * goes while the scene runs.
 */
#include "shell/SceneLoaderFinder.h"

#include "platform/engine/FieldLinks.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "shell/GUIStyleFields.h"
#include "utilities/SceneObjectUtils.h"

void SceneLoaderFinder::OnGUI() {
    LoaderObj = Corvane::Core::SceneObjectUtils::Find("Loader", false);
    msg = LoaderObj ? "Finded " + LoaderObj->Name() : "Missing Loader";
    // The label takes two fifths of each screen side: 432 by 768 on a 1080 by 1920 screen.
    Engine::GUI::Label({0, 0, 0.4f * static_cast<float>(Engine::Screen::Width()),
                        0.4f * static_cast<float>(Engine::Screen::Height())},
                       msg, style);
}

void SceneLoaderFinder::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Field("msg", &msg);
    visitor.Reference("LoaderObj", Engine::ReferenceTo(&LoaderObj));
    VisitGUIStyleFields(visitor, "style", style);
}
