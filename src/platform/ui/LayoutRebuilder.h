#pragma once

#include <cstdint>

#include "platform/engine/Fields.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

class Component;

// Lays out rect transforms again only when something changed. A change that can move or resize
// what a layout places (a rect transform's size, anchors or pivot; a child added, removed,
// switched on or off; a layout property; the screen's size) marks the layout's root: the topmost
// object of the chain of layout groups and fitters the change lies in. The marked roots are
// rebuilt once each before the user interface takes its pointer events and before it draws, and
// whenever a component needs sizes that are up to date (a scroll view, before it measures its
// content).
class LayoutRebuilder {
  public:
    // Marks the layout `rect` takes part in; nothing when it lies in none. Marks made while a
    // rebuild sets sizes are the rebuild's own and are ignored.
    static void MarkLayoutForRebuild(RectTransform& rect);
    // Rebuilds the marked layouts, each once, and unmarks them.
    static void RebuildMarked();
    // Rebuilds the layout at and below `root` now, marked or not.
    static void ForceRebuildLayoutImmediate(RectTransform& root);
    // How many layout roots have been rebuilt in this process.
    static int64_t RebuildCount();
    // Whether a rebuild is setting sizes now.
    static bool SettingSizes();

    // Layout groups and fitters say when they start and stop taking part in layout, so that a
    // change of the screen's size and a change of a group's children are noticed.
    static void Watch(Component& controller);
    static void Unwatch(Component& controller);
};

// A layout component's field for screen files and copies: setting it marks the component's
// layout for rebuilding.
template <class C, class T>
PropertyAccess LayoutProperty(C* component, T C::*member) {
    return {[component, member] { return FieldValue(component->*member); },
            [component, member](const FieldValue& value) {
                WriteField(FieldRef(&(component->*member)), value);
                if (component->Owner())
                    LayoutRebuilder::MarkLayoutForRebuild(RectTransform::Of(*component->Owner()));
            }};
}

}  // namespace Engine
