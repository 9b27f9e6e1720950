#include "FirstScene.h"

#include "platform/bundle/ComponentTypes.h"
#include "quality/QualityRestorer.h"
#include "shell/QuitApplicationBackButtonManager.h"

namespace Quillmere::Player {

void RegisterFirstScene() {
    Engine::ComponentTypes::Register<QuitApplicationBackButtonManager>(
        "QuitApplicationBackButtonManager");
    // Puts the default quality level back while the app is in the background and when it quits,
    // whatever a model scene's adaptation chose. It keeps itself across scene changes, so the
    // file brings it only while none exists: the first scene opened again (back from a model)
    // finds the one it made before.
    Engine::ComponentTypes::Register<Corvane::Core::QualityRestorer>(
        "Corvane.Core.QualityRestorer");
}

}  // namespace Quillmere::Player
