#pragma once

#include "platform/engine/Component.h"

namespace Corvane::Core {

class ComponentExtension {
  public:
    // Copies `original` into `destination` when both are of the same exact type; otherwise
    // copies nothing and returns null. The members copied are those the exact type declares
    // through Component::VisitOwnFields: first every writable property (one whose read or write
    // fails is logged with the error and skipped; the copy goes on), then every field, whose
    // errors are not caught. Returns `destination` as T.
    template <class T>
    static T* GetCopyOf(Engine::Component* destination, T* original) {
        return CopyOwnFields(destination, original) ? dynamic_cast<T*>(destination) : nullptr;
    }

  private:
    // False, copying nothing, when the two are not of the same exact type.
    static bool CopyOwnFields(Engine::Component* destination, Engine::Component* original);
};

}  // namespace Corvane::Core
