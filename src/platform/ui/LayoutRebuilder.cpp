#include "platform/ui/LayoutRebuilder.h"

#include <algorithm>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/ui/HorizontalOrVerticalLayoutGroup.h"
#include "platform/ui/ILayoutController.h"
#include "platform/ui/ILayoutElement.h"

namespace Engine {
namespace {

// The rebuilder's state (main thread only).
struct State {
    std::vector<Ref<RectTransform>> marked;
    std::vector<Ref<RectTransform>> rebuilding;  // the marked roots taken for a rebuild
    std::vector<Component*> watched;             // removed when they stop, so never dangling
    int screenWidth = -1;
    int screenHeight = -1;
    int64_t rebuilds = 0;
    bool settingSizes = false;
};

State& TheState() {
    static State state;
    return state;
}

template <class Interface>
Interface* EnabledOf(const std::unique_ptr<Component>& component) {
    auto* found = dynamic_cast<Interface*>(component.get());
    return found && component->IsActiveAndEnabled() && !component->IsDestroyed() ? found : nullptr;
}

bool HasController(const SceneObject& object, bool groupsOnly) {
    return std::any_of(object.Components().begin(), object.Components().end(),
                       [groupsOnly](const std::unique_ptr<Component>& component) {
                           const auto* controller = EnabledOf<ILayoutController>(component);
                           return controller && !(groupsOnly && controller->ControlsOwnRect());
                       });
}

template <class Visit>
void ForEachLaidOutChild(const SceneObject& object, Visit&& visit) {
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        SceneObject* child = object.Child(i);
        if (!child->ActiveInHierarchy())
            continue;
        if (auto* rect = child->GetComponent<RectTransform>())
            visit(*rect);
    }
}

// Children before their parents: a parent's sizes are made of its children's.
void CalculateLayoutInputs(const RectTransform& rect, int axis) {
    const SceneObject& object = *rect.Owner();
    const bool hasElements = std::any_of(
        object.Components().begin(), object.Components().end(),
        [](const std::unique_ptr<Component>& c) { return EnabledOf<ILayoutElement>(c); });
    // Below an object that is neither an element nor a controller nothing takes part in this
    // layout; controllers further down are roots of their own.
    if (!hasElements && !HasController(object, false))
        return;
    ForEachLaidOutChild(object,
                        [axis](RectTransform& child) { CalculateLayoutInputs(child, axis); });
    // By index here and below: the components' own code runs, and may add to the list.
    const auto& components = object.Components();
    for (size_t i = 0; i < components.size(); ++i) {
        if (auto* element = EnabledOf<ILayoutElement>(components[i])) {
            if (axis == 0)
                element->CalculateLayoutInputHorizontal();
            else
                element->CalculateLayoutInputVertical();
        }
    }
}

// Parents before their children: a group places its children inside the size it was given.
void ControlLayout(const RectTransform& rect, int axis) {
    const SceneObject& object = *rect.Owner();
    if (!HasController(object, false))
        return;
    for (const bool ownRect : {true, false}) {
        const auto& components = object.Components();
        for (size_t i = 0; i < components.size(); ++i) {
            auto* controller = EnabledOf<ILayoutController>(components[i]);
            if (!controller || controller->ControlsOwnRect() != ownRect)
                continue;
            if (axis == 0)
                controller->SetLayoutHorizontal();
            else
                controller->SetLayoutVertical();
        }
    }
    ForEachLaidOutChild(object, [axis](RectTransform& child) { ControlLayout(child, axis); });
}

// Changes noticed by looking rather than by being told: the screen's size, groups' children.
void MarkWatchedChanges() {
    State& state = TheState();
    const bool screenChanged =
        Screen::Width() != state.screenWidth || Screen::Height() != state.screenHeight;
    state.screenWidth = Screen::Width();
    state.screenHeight = Screen::Height();
    for (Component* controller : state.watched) {
        const auto* group = dynamic_cast<const HorizontalOrVerticalLayoutGroup*>(controller);
        if (screenChanged || (group && group->ChildrenChanged()))
            LayoutRebuilder::MarkLayoutForRebuild(RectTransform::Of(*controller->Owner()));
    }
}

}  // namespace

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform& rect) {
    State& state = TheState();
    if (state.settingSizes || !rect.Owner())
        return;
    RectTransform* root = HasController(*rect.Owner(), false) ? &rect : nullptr;
    for (RectTransform* parent = rect.ParentRect(); parent && HasController(*parent->Owner(), true);
         parent = parent->ParentRect())
        root = parent;
    if (root && std::find(state.marked.begin(), state.marked.end(), root) == state.marked.end())
        state.marked.emplace_back(root);
}

void LayoutRebuilder::RebuildMarked() {
    MarkWatchedChanges();
    State& state = TheState();
    if (state.marked.empty())
        return;
    // Swapped, not copied: both lists keep their storage from frame to frame.
    state.rebuilding.swap(state.marked);
    for (const Ref<RectTransform>& root : state.rebuilding) {
        if (root && root->Owner()->ActiveInHierarchy())
            ForceRebuildLayoutImmediate(*root);
    }
    state.rebuilding.clear();
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& root) {
    State& state = TheState();
    ++state.rebuilds;
    {
        struct Setting {
            bool& flag;
            explicit Setting(bool& f) : flag(f) { flag = true; }
            ~Setting() { flag = false; }
        } setting(state.settingSizes);
        for (int axis = 0; axis < 2; ++axis) {
            CalculateLayoutInputs(root, axis);
            ControlLayout(root, axis);
        }
    }
    root.FollowWithTransforms();
}

bool LayoutRebuilder::SettingSizes() {
    return TheState().settingSizes;
}

int64_t LayoutRebuilder::RebuildCount() {
    return TheState().rebuilds;
}

void LayoutRebuilder::Watch(Component& controller) {
    TheState().watched.push_back(&controller);
}

void LayoutRebuilder::Unwatch(Component& controller) {
    std::erase(TheState().watched, &controller);
}

}  // namespace Engine
