/*
 * Answers a drive script's questions about the live scene: which object a target means, which
 * texts are on show and where an object lies on the screen. FindTarget either follows a path
 * downwards, with Pick choosing one object at each level, or starts from the active text element
 * that shows a given text. Texts are compared in the form AsDrawn gives them, so markup and
 * translation are settled before a comparison. Nothing is cached, so an answer holds for the
 * moment of the call.
 */
#include "SceneQueries.h"

#include <algorithm>

#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Renderer.h"
#include "platform/render/CameraProjection.h"
#include "platform/render/DrawnText.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "utilities/Utf8.h"

namespace Quillmere::Drive {
namespace {

using Engine::SceneObject;

std::string AsDrawn(const std::string& text, bool markup) {
    return Corvane::Core::Utf8::Encode(Engine::DrawnCharacters(text, markup));
}

// Of the objects named `segment.name` among `candidates`: the N-th active one with an index;
// without, the first active one, or else the first (so that a path names an object that is
// switched off, for `wait gone` and the failure's message).
template <class Candidates>
SceneObject* Pick(const Candidates& candidates, const Target::Segment& segment) {
    SceneObject* first = nullptr;
    size_t active = 0;
    for (SceneObject* candidate : candidates) {
        if (candidate->Name() != segment.name)
            continue;
        if (!first)
            first = candidate;
        if (!candidate->ActiveInHierarchy())
            continue;
        // The index counts from 0 and only active matches advance it: for [1], the first active
        // one compares 0 and is passed over, the second compares 1 and is returned.
        if (!segment.index || active++ == *segment.index)
            return candidate;
    }
    // An index past the last active match gives null, even if switched-off objects of that name
    // exist.
    return segment.index ? nullptr : first;
}

std::vector<SceneObject*> Roots() {
    std::vector<SceneObject*> roots;
    Engine::SceneManager::ForEachRoot([&](SceneObject* root) {
        roots.push_back(root);
        return true;
    });
    return roots;
}

std::vector<SceneObject*> Children(const SceneObject& parent) {
    std::vector<SceneObject*> children;
    for (size_t i = 0; i < parent.ChildCount(); ++i)
        children.push_back(parent.Child(i));
    return children;
}

// Writes the first `count` segments back in path form, with an index only where one was given:
// Menu, then Item with index 2, gives "Menu/Item[2]". A count of 0 gives "".
std::string Written(const std::vector<Target::Segment>& path, size_t count) {
    std::string written;
    for (size_t i = 0; i < count; ++i) {
        written += (i ? "/" : "") + path[i].name;
        if (path[i].index)
            written += "[" + std::to_string(*path[i].index) + "]";
    }
    return written;
}

// Goes down one level per segment and keeps the choice made at each: if a deeper segment is
// missing, no other sibling of the same name is tried. The path needs at least one segment, since
// front() is read unchecked.
Found FindPath(const std::vector<Target::Segment>& path) {
    SceneObject* object = Pick(Roots(), path.front());
    size_t matched = object ? 1 : 0;
    while (object && matched < path.size()) {
        SceneObject* child = Pick(Children(*object), path[matched]);
        if (!child)
            break;
        object = child;
        ++matched;
    }
    // For A/B/C where B has no child C, `matched` stays at 2 and the answer is no object with
    // "A/B" as the nearest path. A missing root gives "", not nullopt.
    if (matched == path.size())
        return {object, std::nullopt};
    return {nullptr, Written(path, matched)};
}

// The first active text element that shows exactly `text`.
SceneObject* FindShownText(const std::string& text) {
    for (Engine::Text* element : Engine::SceneManager::FindObjectsOfType<Engine::Text>()) {
        if (element->IsActiveAndEnabled() && ShownText(*element) == text)
            return element->Owner();
    }
    return nullptr;
}

// The first active object named `name` at or below `object`, in the order of the hierarchy.
SceneObject* FindNamedBelow(SceneObject& object, const std::string& name) {
    // An inactive object ends the search of its whole branch, as nothing below it can be active in
    // the hierarchy.
    if (!object.ActiveInHierarchy())
        return nullptr;
    if (object.Name() == name)
        return &object;
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        if (SceneObject* found = FindNamedBelow(*object.Child(i), name))
            return found;
    }
    return nullptr;
}

}  // namespace

std::string ShownText(const Engine::Text& text) {
    return AsDrawn(text.GetText(), text.RichText());
}

std::vector<std::string> ShownTexts() {
    std::vector<std::string> texts;
    for (Engine::Text* element : Engine::SceneManager::FindObjectsOfType<Engine::Text>()) {
        if (element->IsActiveAndEnabled())
            texts.push_back(ShownText(*element));
    }
    // These labels have no scene object behind them, so IsShown can be true for a text that
    // FindTarget finds no object for.
    for (const Engine::GUI::Command& command : Engine::GUI::Commands()) {
        if (command.kind != Engine::GUI::Command::Kind::Texture)
            texts.push_back(AsDrawn(command.text, command.style.richText));
    }
    return texts;
}

bool IsShown(const std::string& text) {
    const std::vector<std::string> texts = ShownTexts();
    // Whole texts must be equal: "Save" is not found in an element that reads "Save as".
    return std::ranges::find(texts, text) != texts.end();
}

Found FindTarget(const Target& target, const std::string& text) {
    switch (target.kind) {
        case Target::Kind::Path:
            return FindPath(target.path);
        case Target::Kind::ShownText:
            return {FindShownText(text), std::nullopt};
        case Target::Kind::NamedInText:
            // Climbs from the text's own object towards the root, so the closest enclosing object
            // with a match wins. If Row holds Label, showing "Anna", and Delete, the search for
            // Delete fails below Label and succeeds below Row. Only the first element showing the
            // text is tried.
            for (SceneObject* holder = FindShownText(text); holder; holder = holder->Parent()) {
                if (SceneObject* found = FindNamedBelow(*holder, target.name))
                    return {found, std::nullopt};
            }
            return {};
    }
    return {};
}

// Names only, without indexes, so siblings that share a name get the same path.
std::string PathOf(const SceneObject& object) {
    std::string path = object.Name();
    for (const SceneObject* parent = object.Parent(); parent; parent = parent->Parent())
        path = parent->Name() + "/" + path;
    return path;
}

std::optional<Engine::Rect> ScreenRectOf(const SceneObject& object) {
    // A RectTransform settles the answer alone: its rectangle is returned without asking whether
    // the object is active.
    if (const auto* rect = object.GetComponent<Engine::RectTransform>())
        return rect->ScreenRect();
    // A thing of the world: what its renderers draw, through the main camera.
    const Engine::Camera* camera = Engine::Camera::Main();
    // Empty until the first enabled renderer, whose box then starts the union; starting from a
    // default box could stretch the result to take in a place where nothing is drawn.
    std::optional<Engine::Bounds> drawn;
    for (const auto* renderer : object.GetComponentsInChildren<Engine::MeshRenderer>()) {
        if (!renderer->IsActiveAndEnabled())
            continue;
        const Engine::Bounds bounds = renderer->WorldBounds();
        if (drawn)
            drawn->Encapsulate(bounds);
        else
            drawn = bounds;
    }
    if (!camera || !drawn)
        return std::nullopt;
    return Engine::ScreenBoundsThrough(*camera, *drawn);
}

}  // namespace Quillmere::Drive
