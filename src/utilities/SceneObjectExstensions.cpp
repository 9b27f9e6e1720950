/*
 * Walks, searches and edits scene-object hierarchies, and hands mesh combining, child destruction,
 * value copying and the grouping rule to other classes. Three recursive helpers do the deep walks:
 * one lists descendants bottom up, one filters with pruning, and one searches by name and lets its
 * callback decide when to stop. Grouping reduces scene objects to plain records and maps the
 * returned indices back to objects. No state is kept between calls, and the object pointers handed
 * out own nothing.
 */
#include "utilities/SceneObjectExstensions.h"

#include <typeinfo>

#include "platform/engine/TypeName.h"
#include "platform/graphics/Renderer.h"
#include "platform/ui/InputField.h"
#include "utilities/ComponentExtension.h"
#include "utilities/MeshesCombiner.h"
#include "utilities/NeighbourGrouping.h"
#include "utilities/TrasformExstensions.h"

namespace {

// Returns its argument, so a check can stand inside the expression that uses the pointer;
// `parameter` is the name the error reports.
Engine::SceneObject* Required(Engine::SceneObject* obj, const char* parameter) {
    if (obj == nullptr)
        throw Engine::ArgumentNullException(parameter);
    return obj;
}

// The first loop finishes the branches below the children before the second adds the children
// themselves, so a descendant is listed ahead of its own parent. With children A and B, where A
// holds A1 and A2 and B holds B1, the list is A1, A2, B1, A, B.
void AppendBottomUp(Engine::SceneObject* parent, std::vector<Engine::SceneObject*>& list) {
    for (size_t i = 0; i < parent->ChildCount(); ++i)
        AppendBottomUp(parent->Child(i), list);
    for (size_t i = 0; i < parent->ChildCount(); ++i)
        list.push_back(parent->Child(i));
}

void AppendFiltered(Engine::SceneObject* node, const SceneObjectExstensions::Condition& search,
                    const SceneObjectExstensions::Condition& mandatory,
                    std::vector<Engine::SceneObject*>& list) {
    if (search(node)) {
        // The mandatory test is optional, and calling an empty std::function would throw, so it is
        // checked first. A failed test returns before the loop below, which is what leaves out the
        // whole subtree.
        if (mandatory && !mandatory(node))
            return;
        list.push_back(node);
    }
    for (size_t i = 0; i < node->ChildCount(); ++i)
        AppendFiltered(node->Child(i), search, mandatory, list);
}

// Pre-order walk of the objects under `node`; stops as soon as `visit` answers false.
template <class Visit>
bool VisitNamed(Engine::SceneObject* node, const std::string& name, bool includeInactive,
                Visit&& visit) {
    // True here means "carry on", not "found": the inactive branch is skipped and the walk goes on
    // with the next sibling.
    if (!includeInactive && !node->ActiveInHierarchy())
        return true;
    if (node->Name() == name && !visit(node))
        return false;
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        // Passing false up through each level ends the whole walk, not just this branch.
        if (!VisitNamed(node->Child(i), name, includeInactive, visit))
            return false;
    }
    return true;
}

}  // namespace

void SceneObjectExstensions::SetParent(Engine::SceneObject* child, Engine::SceneObject* parent,
                                       bool worldPositionStays) {
    // The child is checked before the parent, so with both null the error names "child". A null
    // parent is refused, so this cannot detach a child to the root.
    Required(child, "child")->SetParent(Required(parent, "parent"), worldPositionStays);
}

Engine::SceneObject* SceneObjectExstensions::GetParent(Engine::SceneObject* obj) {
    return Required(obj, "obj")->Parent();
}

Engine::SceneObject* SceneObjectExstensions::GetHierarchyParent(Engine::SceneObject* obj) {
    Engine::SceneObject* top = Required(obj, "obj");
    while (top->Parent() != nullptr)
        top = top->Parent();
    return top;
}

std::vector<Engine::SceneObject*> SceneObjectExstensions::GetChildren(Engine::SceneObject* parent) {
    Required(parent, "parent");
    std::vector<Engine::SceneObject*> children;
    children.reserve(parent->ChildCount());
    for (size_t i = 0; i < parent->ChildCount(); ++i)
        children.push_back(parent->Child(i));
    return children;
}

void SceneObjectExstensions::DestroyChildren(Engine::SceneObject* parent) {
    TrasformExstensions::DestroyChildren(&Required(parent, "parent")->GetTransform());
}

std::string SceneObjectExstensions::GetPath(Engine::SceneObject* obj) {
    std::string path;
    // The walk goes upwards, so each name is put in front of those already gathered: "/Obj", then
    // "/Child/Obj".
    for (Engine::SceneObject* node = Required(obj, "obj"); node != nullptr; node = node->Parent())
        path.insert(0, "/" + node->Name());
    return path;
}

Engine::Bounds SceneObjectExstensions::GetMaxBounds(Engine::SceneObject* obj) {
    // Starting from the pivot keeps it inside the result even when the renderers lie elsewhere: a
    // pivot at x = 0 and a renderer from 5 to 6 give 0 to 6. With no renderers the box stays a
    // point of zero size.
    Engine::Bounds bounds{Required(obj, "obj")->GetTransform().Position(), Engine::Vector3::Zero()};
    for (Engine::MeshRenderer* renderer : obj->GetComponentsInChildren<Engine::MeshRenderer>())
        bounds.Encapsulate(renderer->WorldBounds());
    return bounds;
}

void SceneObjectExstensions::ApplyColorRecursively(Engine::SceneObject* obj, Engine::Color color) {
    for (Engine::MeshRenderer* renderer :
         Required(obj, "obj")->GetComponentsInChildren<Engine::MeshRenderer>()) {
        // Materials gives the renderer's own copies, so other renderers sharing the material keep
        // their colour. A renderer with no materials, or with an empty first slot, is passed over.
        const auto& materials = renderer->Materials();
        if (!materials.empty() && materials.front())
            materials.front()->SetColor(color);
    }
}

void SceneObjectExstensions::ClearInputField(Engine::SceneObject* obj) {
    if (auto* field = Required(obj, "obj")->GetComponent<Engine::InputField>())
        field->SetText("");
}

void SceneObjectExstensions::ReplaceMaterialRecursively(
    Engine::SceneObject* obj, const std::shared_ptr<Engine::Material>& material) {
    for (Engine::MeshRenderer* renderer :
         Required(obj, "obj")->GetComponentsInChildren<Engine::MeshRenderer>())
        renderer->SetMaterial(material);
}

std::vector<Engine::SceneObject*> SceneObjectExstensions::GetFamily(Engine::SceneObject* parent) {
    // The parent leads although the rest runs bottom up, so the list as a whole is not in
    // child-before-parent order.
    std::vector<Engine::SceneObject*> family{Required(parent, "parent")};
    AppendBottomUp(parent, family);
    return family;
}

std::vector<Engine::SceneObject*> SceneObjectExstensions::GetChildrenRecusivellyBottomUp(
    Engine::SceneObject* parent) {
    std::vector<Engine::SceneObject*> list;
    AppendBottomUp(Required(parent, "parent"), list);
    return list;
}

std::vector<Engine::SceneObject*> SceneObjectExstensions::GetChildrenRecusivellyFiltered(
    Engine::SceneObject* parent, const Condition& searchCondition,
    const Condition& mandatoryCondition) {
    std::vector<Engine::SceneObject*> list;
    // A null parent is answered before the condition is checked, so it gives an empty list even
    // without a searchCondition.
    if (parent == nullptr)
        return list;
    if (!searchCondition)
        throw Engine::ArgumentNullException("searchCondition");
    AppendFiltered(parent, searchCondition, mandatoryCondition, list);
    return list;
}

Engine::SceneObject* SceneObjectExstensions::FindChild(Engine::SceneObject* obj,
                                                       const std::string& childName,
                                                       bool includeInactive) {
    Engine::SceneObject* found = nullptr;
    if (obj != nullptr) {
        // Answering false at the first match ends the walk, so a later object of the same name is
        // never reached.
        VisitNamed(obj, childName, includeInactive, [&](Engine::SceneObject* match) {
            found = match;
            return false;
        });
    }
    return found;
}

std::vector<Engine::SceneObject*> SceneObjectExstensions::FindChildren(Engine::SceneObject* obj,
                                                                       const std::string& childName,
                                                                       bool includeInactive) {
    std::vector<Engine::SceneObject*> found;
    if (obj != nullptr) {
        // Answering true keeps the walk going below a match, so a match nested inside another is
        // listed as well, after the outer one.
        VisitNamed(obj, childName, includeInactive, [&](Engine::SceneObject* match) {
            found.push_back(match);
            return true;
        });
    }
    return found;
}

void SceneObjectExstensions::RemoveComponents(
    Engine::SceneObject* objectToReset,
    const std::unordered_set<std::type_index>& componentTypesToMaintain) {
    // Destruction waits for the end of the frame, so the list being walked does not lose entries
    // during the loop.
    for (const auto& component : Required(objectToReset, "objectToReset")->Components()) {
        // The transform is passed over even when the caller's set does not name it.
        if (component.get() == &objectToReset->GetTransform())
            continue;
        // The object itself, not the pointer's dereference, which clang flags inside typeid.
        const Engine::Component& kept = *component;
        // typeid gives the runtime type, and the set is searched for exactly that: naming a base
        // class does not keep a component of a derived class.
        if (!componentTypesToMaintain.contains(typeid(kept)))
            Engine::Destroy(component.get());
    }
}

// Builds the error and leaves the throwing to the templates in the header. A null obj is allowed
// because FindChild accepts one and finds nothing.
Engine::InvalidOperationException SceneObjectExstensions::NoObjectNamed(Engine::SceneObject* obj,
                                                                        const std::string& name) {
    return Engine::InvalidOperationException("No object named '" + name + "' was found under '" +
                                             (obj ? obj->Name() : std::string("null")) + "'.");
}

Engine::Component* SceneObjectExstensions::AddCopy(Engine::SceneObject* destination,
                                                   Engine::Component* original) {
    Required(destination, "destination");
    if (original == nullptr)
        throw Engine::ArgumentNullException("original");
    // The new component is made before the destination is touched, so a type that cannot be made
    // anew leaves that object unchanged. Having the original's runtime type is also what makes the
    // cast in CopyComponent valid.
    std::unique_ptr<Engine::Component> made = original->NewOfSameType();
    if (!made) {
        throw Engine::InvalidOperationException("A component of type " +
                                                Engine::FullTypeName(typeid(*original)) +
                                                " cannot be copied: the type cannot be made anew.");
    }
    // The destination takes ownership here; the pointer kept for filling and returning is only
    // borrowed.
    Engine::Component* copy = destination->AddComponent(std::move(made));
    Corvane::Core::ComponentExtension::GetCopyOf(copy, original);
    return copy;
}

SceneObjectExstensions::NeighboursResult SceneObjectExstensions::GroupNeighborsChildObjects(
    Engine::SceneObject* parent, float threshold) {
    return GroupNeighborsObjects(GetChildren(parent), threshold);
}

SceneObjectExstensions::NeighboursResult SceneObjectExstensions::GroupNeighborsObjects(
    const std::vector<Engine::SceneObject*>& objectsToGroup, float threshold) {
    // These two lists run in step: the grouping answers with positions in `measures`, which are
    // looked up in `grouped`. If the second of three objects is skipped, index 1 means the third,
    // so both lists must grow together.
    std::vector<Engine::SceneObject*> grouped;
    std::vector<NeighbourGrouping::Object> measures;
    for (Engine::SceneObject* object : objectsToGroup) {
        Required(object, "objectsToGroup");
        if (!object->ActiveInHierarchy() || object->GetComponent<Engine::MeshFilter>() == nullptr)
            continue;
        // Checked after the skip above, so an inactive object without a renderer raises no error.
        const auto* renderer = object->GetComponent<Engine::MeshRenderer>();
        if (renderer == nullptr)
            throw Engine::InvalidOperationException(
                GetPath(object) + " has a mesh filter but no renderer to measure it by");
        const Engine::Vector3 size = renderer->WorldBounds().Size();
        grouped.push_back(object);
        // With a threshold of 1 the limit is about 4.19: a 2 × 2 × 1 box, volume 4, can be
        // grouped, while a 2 × 2 × 1.5 box, volume 6, is out. A perfectly flat box has volume 0
        // and counts as small however wide it is.
        measures.push_back({object->GetTransform().Position(), size.x * size.y * size.z});
    }

    const NeighbourGrouping::Groups groups = NeighbourGrouping::Group(measures, threshold);
    NeighboursResult result;
    // Indices are mapped back in the order given, which keeps the seed last in its group.
    for (const std::vector<size_t>& group : groups.neighbours) {
        std::vector<Engine::SceneObject*>& objects = result.Neighbours.emplace_back();
        objects.reserve(group.size());
        for (size_t index : group)
            objects.push_back(grouped[index]);
    }
    for (size_t index : groups.outOfThreshold)
        result.OutOfThreshold.push_back(grouped[index]);
    return result;
}

void SceneObjectExstensions::CombineChildrenMeshes(Engine::SceneObject* parentMeshObject,
                                                   bool deleteCombinedObjects) {
    Corvane::Core::MeshesCombiner::CombineChildrenMeshes(parentMeshObject, deleteCombinedObjects);
}
