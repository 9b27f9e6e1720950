#pragma once

#include <functional>
#include <string>
#include <typeindex>
#include <unordered_set>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Material.h"

// Operations on scene objects that the app uses instead of walking the scene graph by hand.
//
// "Under an object" means the object itself and all its descendants, searched depth first with a
// node before its children and children in their order. The name searches skip objects that are
// inactive in the hierarchy (and so their subtrees) unless includeInactive is true; the child
// lists include inactive objects. FindChild, FindChildren and GetChildrenRecusivellyFiltered take
// a null start; every other operation needs a live object and raises ArgumentNullException.
class SceneObjectExstensions {
  public:
    using Condition = std::function<bool(Engine::SceneObject*)>;

    // Small objects gathered by nearness (see NeighbourGrouping for the rule).
    struct NeighboursResult {
        // Each group: the seed's neighbours in order, then the seed.
        std::vector<std::vector<Engine::SceneObject*>> Neighbours;
        // The objects larger than a ball of the threshold's radius, largest first.
        std::vector<Engine::SceneObject*> OutOfThreshold;
    };

    // With worldPositionStays the child keeps its world position, rotation and scale, else its
    // local ones.
    static void SetParent(Engine::SceneObject* child, Engine::SceneObject* parent,
                          bool worldPositionStays);
    // Null at the root.
    static Engine::SceneObject* GetParent(Engine::SceneObject* obj);
    // The topmost ancestor; the object itself when it has no parent.
    static Engine::SceneObject* GetHierarchyParent(Engine::SceneObject* obj);
    // The direct children in order, inactive ones included.
    static std::vector<Engine::SceneObject*> GetChildren(Engine::SceneObject* parent);
    // TrasformExstensions::DestroyChildren on the object's transform.
    static void DestroyChildren(Engine::SceneObject* parent);
    // "/Root/Child/Obj": each name from the root down, each preceded by "/".
    static std::string GetPath(Engine::SceneObject* obj);

    // A box that starts as the point at the object's world position and grows to hold the world
    // bounds of every renderer under it (active objects only).
    static Engine::Bounds GetMaxBounds(Engine::SceneObject* obj);
    // Every renderer under the object gets the colour on its own copy of its first material.
    static void ApplyColorRecursively(Engine::SceneObject* obj, Engine::Color color);
    // Every renderer under the object draws this material in its first slot.
    static void ReplaceMaterialRecursively(Engine::SceneObject* obj,
                                           const std::shared_ptr<Engine::Material>& material);
    // `parent`, then GetChildrenRecusivellyBottomUp(parent).
    static std::vector<Engine::SceneObject*> GetFamily(Engine::SceneObject* parent);
    // For each direct child in order, that child's own bottom-up list; then the direct children
    // in order. Deeper levels come first within each branch; `parent` itself is not included.
    static std::vector<Engine::SceneObject*> GetChildrenRecusivellyBottomUp(
        Engine::SceneObject* parent);
    // Pre-order over the objects under `parent` (itself first). A node meeting searchCondition is
    // taken, unless a mandatoryCondition is given and the node fails it: then neither the node
    // nor anything under it is taken. A node failing searchCondition is not taken, but its
    // children are still examined.
    static std::vector<Engine::SceneObject*> GetChildrenRecusivellyFiltered(
        Engine::SceneObject* parent, const Condition& searchCondition,
        const Condition& mandatoryCondition = nullptr);

    // The first object under `obj` whose name equals childName exactly, or null.
    static Engine::SceneObject* FindChild(Engine::SceneObject* obj, const std::string& childName,
                                          bool includeInactive);
    // Every object under `obj` whose name equals childName, in search order.
    static std::vector<Engine::SceneObject*> FindChildren(Engine::SceneObject* obj,
                                                          const std::string& childName,
                                                          bool includeInactive);

    // False (and a null component) when nothing under `obj` has that name; otherwise true and
    // that object's component of type T, which is null when it has none.
    template <class T>
    static bool TryGetComponentByObjectName(Engine::SceneObject* obj, T*& component,
                                            const std::string& name, bool includeInactive) {
        component = nullptr;
        Engine::SceneObject* found = FindChild(obj, name, includeInactive);
        if (found == nullptr)
            return false;
        component = found->GetComponent<T>();
        return true;
    }
    // The same, searched from GetHierarchyParent(obj).
    template <class T>
    static bool TryGetComponentInHierarchyByObjectName(Engine::SceneObject* obj, T*& component,
                                                       const std::string& name,
                                                       bool includeInactive) {
        return TryGetComponentByObjectName(GetHierarchyParent(obj), component, name,
                                           includeInactive);
    }
    // The component the matching try-operation finds; an InvalidOperationException naming both
    // names when no object of that name is found.
    template <class T>
    static T* GetComponentInChildrenByObjectName(Engine::SceneObject* obj, const std::string& name,
                                                 bool includeInactive) {
        T* component = nullptr;
        if (!TryGetComponentByObjectName(obj, component, name, includeInactive))
            throw NoObjectNamed(obj, name);
        return component;
    }
    template <class T>
    static T* GetComponentInHierarchyByObjectName(Engine::SceneObject* obj, const std::string& name,
                                                  bool includeInactive) {
        T* component = nullptr;
        if (!TryGetComponentInHierarchyByObjectName(obj, component, name, includeInactive))
            throw NoObjectNamed(obj, name);
        return component;
    }

    // Empties the text of the object's own text input field; an object without one is left as
    // it is.
    static void ClearInputField(Engine::SceneObject* obj);

    // Adds to `destination` a new component of the exact runtime type of `original`, filled by
    // ComponentExtension::GetCopyOf. An InvalidOperationException when that type cannot be made
    // anew (see Component::NewOfSameType).
    template <class T>
    static T* CopyComponent(Engine::SceneObject* destination, T* original) {
        return static_cast<T*>(AddCopy(destination, original));
    }
    // Destroys (at the end of the frame) every component of the object itself whose exact type is
    // not kept. The transform stays: it goes only with its object.
    static void RemoveComponents(
        Engine::SceneObject* objectToReset,
        const std::unordered_set<std::type_index>& componentTypesToMaintain);

    // GroupNeighborsObjects over the direct children of `parent`.
    static NeighboursResult GroupNeighborsChildObjects(Engine::SceneObject* parent,
                                                       float threshold);
    // Groups the objects that are active in the hierarchy and carry a mesh filter, measured by
    // their renderer's world box and placed at their pivots; the others appear in neither list.
    // An object with a mesh filter but no renderer is an InvalidOperationException.
    static NeighboursResult GroupNeighborsObjects(
        const std::vector<Engine::SceneObject*>& objectsToGroup, float threshold);
    // MeshesCombiner::CombineChildrenMeshes(parentMeshObject, deleteCombinedObjects).
    static void CombineChildrenMeshes(Engine::SceneObject* parentMeshObject,
                                      bool deleteCombinedObjects);

  private:
    static Engine::InvalidOperationException NoObjectNamed(Engine::SceneObject* obj,
                                                           const std::string& name);
    static Engine::Component* AddCopy(Engine::SceneObject* destination,
                                      Engine::Component* original);
};
