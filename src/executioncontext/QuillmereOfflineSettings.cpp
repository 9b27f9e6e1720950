/*
 * Connects the component to the shared single-instance lookup: Instance() searches with one fixed
 * set of rules, and OnDestroy reports the loss to the same lookup. Awake has the scene manager
 * keep the owning object, so the bundle list outlives the scene that brought it.
 */
#include "executioncontext/QuillmereOfflineSettings.h"

#include "core/SingleInstance.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/TypeName.h"

namespace Corvane::Quillmere {

QuillmereOfflineSettings* QuillmereOfflineSettings::Instance() {
    // The callbacks that take an instance ignore it and return true, so unlike those in Singleton
    // they depend on no debug level.
    static const Core::SingleInstanceRules<QuillmereOfflineSettings> rules{
        "(singleton) " + Engine::FullTypeName<QuillmereOfflineSettings>(),
        [](QuillmereOfflineSettings&) { return true; },
        [](QuillmereOfflineSettings&) { return true; },
        [] { return true; },
        nullptr,
    };
    return Core::SingleInstance<QuillmereOfflineSettings>::Find(rules);
}

void QuillmereOfflineSettings::Awake() {
    Engine::SceneManager::KeepAcrossSceneChanges(Owner());
}

void QuillmereOfflineSettings::OnDestroy() {
    Core::SingleInstance<QuillmereOfflineSettings>::InstanceDestroyed();
}

void QuillmereOfflineSettings::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Field("_offlineAssetBoundlesNames", &_offlineAssetBoundlesNames);
}

}  // namespace Corvane::Quillmere
