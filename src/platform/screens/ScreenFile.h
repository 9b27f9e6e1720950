#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Fields.h"
#include "platform/engine/Math.h"
#include "platform/engine/Scene.h"

namespace Engine {

class SceneObject;
class Texture2D;

// A screen file (ScreenFileFormat.h) once read and checked: its objects in one flat list,
// parents before children, with the instanced templates copied in, every path and id turned
// into the index of the object it names, every picture decoded. What is left to check needs the
// built objects (the component a reference takes), and Build checks it.
class ScreenFile {
  public:
    // A reference as written, and the object it names once resolved.
    struct ObjectName {
        std::string written;  // the path ("Canvas/Home/Menu") or the id
        bool byId = false;
        size_t node = 0;
        // As messages show it.
        std::string Shown() const {
            return byId ? "the id '" + written + "'" : "'" + written + "'";
        }
    };
    struct Binding {
        ObjectName target;
        std::string component;  // the type as written; empty for the object's own method
        std::string method;
        std::optional<FieldValue> argument;
    };
    // One member of a component set from the file.
    struct Setting {
        enum class Kind { Value, Objects, Pictures, Bindings };
        std::string field;
        Kind kind = Kind::Value;
        FieldValue value;
        std::vector<ObjectName> objects;  // empty: the reference is cleared
        std::vector<std::shared_ptr<const Texture2D>> pictures;
        std::vector<Binding> bindings;
    };
    struct ComponentEntry {
        std::string type;
        std::optional<bool> enabled;
        std::vector<Setting> settings;
    };
    struct RectValues {
        std::optional<Vector2> anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot;
    };
    struct TransformValues {
        std::optional<Vector3> position;
        std::optional<Quaternion> rotation;
        std::optional<Vector3> scale;
    };
    struct Node {
        std::string name;
        std::optional<std::string> tag;
        bool active = true;
        // A registered component type: the object (with everything under it) is left out when a
        // loaded scene holds one already.
        std::optional<std::string> skipIfExists;
        std::optional<RectValues> rect;
        TransformValues transform;
        std::vector<ComponentEntry> components;
        std::optional<size_t> parent;
        std::vector<size_t> children;
        std::string path;  // from the file's root, for messages
    };
    // A file read, with the time and size it had, to tell when it changed.
    struct Source {
        std::filesystem::path file;
        std::filesystem::file_time_type written;
        uintmax_t size = 0;
    };

    // Reads and checks `file` ("scenes/Start.json"), a path under `dataFolder`; templates it
    // instances are read through `templates`. Anything wrong is a FormatException naming the
    // file, the object and the field.
    using TemplateSource = std::shared_ptr<const ScreenFile> (*)(
        const std::filesystem::path& dataFolder, const std::string& file);
    static std::shared_ptr<const ScreenFile> Read(const std::filesystem::path& dataFolder,
                                                  const std::string& file,
                                                  TemplateSource templates);

    const std::string& Name() const { return _name; }
    const std::vector<Node>& Nodes() const { return _nodes; }
    const std::vector<size_t>& Roots() const { return _roots; }
    // This file and every template it copied in.
    const std::vector<Source>& Sources() const { return _sources; }
    // Whether every source still has the time and size it was read with.
    bool IsCurrent() const;

    // Builds the root objects into `scene`, dormant until the scene is activated, and answers
    // them. On a failure nothing built stays: the objects made are destroyed and the
    // FormatException goes on.
    std::vector<SceneObject*> BuildInto(Scene scene) const;
    // Builds the file's only root onto `root` (an inactive object made by Resources), keeping its
    // name. On a failure the exception goes on; the caller destroys `root`.
    void BuildOnto(SceneObject& root) const;

  private:
    friend class ScreenFileReader;

    std::string _name;
    std::vector<Node> _nodes;
    std::vector<size_t> _roots;
    std::vector<Source> _sources;
};

}  // namespace Engine
