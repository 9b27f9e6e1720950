/*
 * Turns a parsed screen file into live objects, either as new roots of a scene or onto a root
 * object the caller hands over. Build makes two passes over the file's flat node list: Make fills
 * the created objects with components and plain values, then Link sets references and binds
 * events, which may point at nodes later in the list. The passes share _made and _components, both
 * indexed like the node list, where a null object marks a node left out. The first pass relies on
 * parents standing before their children.
 */
#include "platform/bundle/ComponentTypes.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Errors.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/screens/ScreenFile.h"
#include "platform/screens/internal/ComponentMembers.h"
#include "platform/ui/RectTransform.h"

namespace Engine {
namespace {

// Gives null when the file does not set the member, which the visitors take as a sign to leave it
// alone. The pointer leads into the entry, so it lasts as long as the file does.
const ScreenFile::Setting* Find(const ScreenFile::ComponentEntry& entry, std::string_view name) {
    for (const auto& setting : entry.settings) {
        if (setting.field == name)
            return &setting;
    }
    return nullptr;
}

// The method a component declares under a name.
class MethodFinder final : public FieldVisitor {
  public:
    // The view is not a copy, so the text behind the name must outlive the finder; Bound passes
    // the binding's own string.
    explicit MethodFinder(std::string_view name) : _name(name) {}
    void Field(std::string_view, FieldRef) override {}
    void Property(std::string_view, const PropertyAccess&) override {}
    void Method(std::string_view name, const BindableMethod& method) override {
        if (name == _name)
            found = method;
    }
    // Stays empty when no method had the name, which Bound tests for.
    BindableMethod found;

  private:
    std::string_view _name;
};

// Builds the objects of one file and then links them.
class Builder {
  public:
    // Keeps a reference, so the file must outlive the builder. Both callers use a temporary
    // builder on the file they are called on.
    explicit Builder(const ScreenFile& file) : _file(file) {}

    // Exactly one of scene and root is used: with a root the scene may be null, as a parentless
    // node then becomes that root. Returns the root objects without those skipped, so the list can
    // be shorter than the file's own.
    std::vector<SceneObject*> Build(Scene* scene, SceneObject* root) {
        const auto& nodes = _file.Nodes();
        _made.resize(nodes.size(), nullptr);
        _components.resize(nodes.size());
        std::vector<SceneObject*> roots;
        try {
            for (size_t i = 0; i < nodes.size(); ++i) {
                const ScreenFile::Node& node = nodes[i];
                // A template's root is built whatever exists: Resources was asked for it.
                const bool ownRoot = root && !node.parent;
                // A skipped node passes its absence down through its null entry: if node 2 is left
                // out, its child 3 finds no parent and is left out too, and so is a child of 3.
                if ((node.parent && !_made[*node.parent]) || (!ownRoot && Skipped(node)))
                    continue;
                SceneObject* object = nullptr;
                if (node.parent)
                    object = SceneObject::Create(node.name, _made[*node.parent]);
                else if (root)
                    object = root;
                else
                    object = scene->CreateObject(node.name);
                // Gathered as they are made, so that the handler below knows what to destroy when
                // a later node fails.
                if (!node.parent)
                    roots.push_back(object);
                _made[i] = object;
                // A template's root is activated by Resources once built, whatever it says.
                if (!node.active && object != root)
                    object->SetActive(false);
                Make(node, *object, i);
            }
            // Starts once the first pass is over, so a reference from node 1 to node 5 finds its
            // object.
            for (size_t i = 0; i < nodes.size(); ++i) {
                if (_made[i])
                    Link(nodes[i], i);
            }
        } catch (...) {
            // Nothing half-built stays: the roots go at the end of the frame, and being marked
            // they never become active meanwhile. A template's root is its caller's to destroy.
            if (!root) {
                for (SceneObject* made : roots)
                    Destroy(made);
            }
            throw;
        }
        return roots;
    }

  private:
    // Whether a loaded scene (the one of objects kept across scene changes too) holds a
    // component of the type the node is skipped for.
    bool Skipped(const ScreenFile::Node& node) const {
        if (!node.skipIfExists)
            return false;
        // By the type, not its name: a type may be registered under more than one.
        const std::unique_ptr<Component> prototype = ComponentTypes::Create(*node.skipIfExists);
        if (!prototype)
            throw FormatException(Where(node) + "the component type '" + *node.skipIfExists +
                                  "' is no longer registered");
        const Component& made = *prototype;
        // Taken through a reference to a polymorphic object, typeid gives its dynamic type. The
        // comparison below is exact: a component of a derived class does not count as one of this
        // type.
        const std::type_info& type = typeid(made);
        bool found = false;
        SceneManager::ForEachRoot([&](SceneObject* root) {
            for (Component* component : root->GetComponentsInChildren<Component>(true)) {
                if (typeid(*component) == type)
                    found = true;
            }
            return !found;
        });
        return found;
    }

    // Opens an error text with the file and the object, as in "scenes/Start.json: Canvas/Home: ".
    std::string Where(const ScreenFile::Node& node) const {
        return _file.Name() + ": " + node.path + ": ";
    }

    // Values the file leaves out are not touched, so a root handed in by the caller keeps its own
    // tag and pose unless the file states others.
    void Make(const ScreenFile::Node& node, SceneObject& object, size_t index) {
        if (node.tag)
            object.SetTag(*node.tag);
        Transform& transform = object.GetTransform();
        if (node.transform.position)
            transform.SetLocalPosition(*node.transform.position);
        if (node.transform.rotation)
            transform.SetLocalRotation(*node.transform.rotation);
        if (node.transform.scale)
            transform.SetLocalScale(*node.transform.scale);
        if (node.rect) {
            RectTransform& rect = RectTransform::Of(object);
            const ScreenFile::RectValues& values = *node.rect;
            if (values.anchorMin)
                rect.SetAnchorMin(*values.anchorMin);
            if (values.anchorMax)
                rect.SetAnchorMax(*values.anchorMax);
            if (values.pivot)
                rect.SetPivot(*values.pivot);
            if (values.sizeDelta)
                rect.SetSizeDelta(*values.sizeDelta);
            if (values.anchoredPosition)
                rect.SetAnchoredPosition(*values.anchoredPosition);
        }
        for (const auto& entry : node.components) {
            std::unique_ptr<Component> component = ComponentTypes::Create(entry.type);
            if (!component)
                throw FormatException(Where(node) + "the component type '" + entry.type +
                                      "' is no longer registered");
            // Set before the component is attached, as a scene bundle does, so that its
            // creation calls find them.
            FieldWriter values(
                [&entry](std::string_view name) -> const FieldValue* {
                    // Answers for plain values alone. A reference or an event the file sets yields
                    // null here and waits for Link.
                    const auto* setting = Find(entry, name);
                    return setting && setting->kind == ScreenFile::Setting::Kind::Value
                               ? &setting->value
                               : nullptr;
                },
                [&](std::string_view name, const std::exception& error) {
                    throw FormatException(Where(node) + entry.type + "." + std::string(name) +
                                          " cannot take its value: " + error.what());
                });
            component->VisitOwnFields(values);
            // Also done while the component is still detached. Without "enabled" in the file the
            // behaviour keeps the state it was created with.
            if (auto* behaviour = dynamic_cast<Behaviour*>(component.get());
                behaviour && entry.enabled)
                behaviour->SetEnabled(*entry.enabled);
            // Ownership goes to the object and the raw pointer is kept for Link. One pointer is
            // pushed per entry, in order, because a failure throws instead of skipping, so entry c
            // and pointer c belong together.
            _components[index].push_back(object.AddComponent(std::move(component)));
        }
    }

    // Sets the references and binds the events of the node's components, now that every object
    // of the file is there.
    void Link(const ScreenFile::Node& node, size_t index) {
        for (size_t c = 0; c < node.components.size(); ++c) {
            // A local class cannot use the local variables of the method around it, so it is
            // handed the builder, node and entry.
            struct Links final : FieldVisitor {
                Links(Builder& builder, const ScreenFile::Node& node,
                      const ScreenFile::ComponentEntry& entry)
                    : builder(builder), node(node), entry(entry) {}
                void Field(std::string_view, FieldRef) override {}
                void Property(std::string_view, const PropertyAccess&) override {}
                void Reference(std::string_view name, const ObjectReference& reference) override {
                    // A member the file does not name keeps what the component gave it, while one
                    // written as null still reaches SetReference and is emptied.
                    if (const auto* setting = Find(entry, name))
                        builder.SetReference(node, entry, *setting, reference);
                }
                void EventField(std::string_view name, const EventBinding& event) override {
                    if (const auto* setting = Find(entry, name)) {
                        for (const auto& binding : setting->bindings) {
                            // Bound dereferences this entry, so a target that was left out has to
                            // be caught here.
                            if (builder._made[binding.target.node])
                                event.listen(builder.Bound(node, entry, *setting, binding));
                        }
                    }
                }
                Builder& builder;
                const ScreenFile::Node& node;
                const ScreenFile::ComponentEntry& entry;
            } links(*this, node, node.components[c]);
            _components[index][c]->VisitOwnFields(links);
        }
    }

    void SetReference(const ScreenFile::Node& node, const ScreenFile::ComponentEntry& entry,
                      const ScreenFile::Setting& setting, const ObjectReference& reference) {
        // Emptied first, so null or an empty list leaves the member empty and a list holds just
        // the file's items in their order. Of three targets with the second left out, the first
        // and the third are assigned.
        reference.clear();
        for (const auto& picture : setting.pictures)
            reference.assignTexture(picture);
        for (const auto& target : setting.objects) {
            if (!_made[target.node])
                continue;  // left out as its kind exists already
            // The reader turns the name into a node without comparing component types, so a target
            // that lacks the needed component first shows here.
            if (!reference.assign(*_made[target.node]))
                throw FormatException(Where(node) + entry.type + "." + setting.field + " names " +
                                      target.Shown() + ", which has no component of the type " +
                                      setting.field + " takes");
        }
    }

    // The method a binding calls, guarded: a target destroyed meanwhile is not called, and a
    // failure of the call is logged with the binding's place rather than thrown into the control
    // that raised the event.
    BindableMethod Bound(const ScreenFile::Node& node, const ScreenFile::ComponentEntry& entry,
                         const ScreenFile::Setting& setting, const ScreenFile::Binding& binding) {
        SceneObject& target = *_made[binding.target.node];
        // Put together now, since the later call can no longer reach the node or the entry.
        const std::string where = Where(node) + entry.type + "." + setting.field + " calling " +
                                  (binding.component.empty() ? "" : binding.component + ".") +
                                  binding.method;
        // Follows the component when one is named and the object otherwise, so destroying just
        // that component is enough to stop the calls.
        std::shared_ptr<ObjectLife> life;
        BindableMethod method;
        if (binding.component.empty()) {
            life = target.Life();
            method = MethodOf(&target, &SceneObject::SetActive);
        } else {
            // Takes the first component the name fits, the same choice CheckMethod makes when the
            // file is read. The two must stay alike, or a method accepted there could be missing
            // here.
            for (const auto& component : target.Components()) {
                if (!NamesComponentType(ComponentTypes::NameOf(*component), binding.component))
                    continue;
                MethodFinder finder(binding.method);
                // Asks the live component and not a prototype, as the method has to act on this
                // very instance.
                component->VisitOwnFields(finder);
                life = component->Life();
                method = std::move(finder.found);
                break;
            }
        }
        if (!method)
            throw FormatException(Where(node) + entry.type + "." + setting.field + " binds " +
                                  binding.component + "." + binding.method + " of " +
                                  binding.target.Shown() + ", which it does not have");
        // Captures copies and no references, because the event may call this long after the
        // builder is gone.
        return [life = std::move(life), method = std::move(method), argument = binding.argument,
                where](const FieldValue* raised) {
            if (!life->alive)
                return;
            try {
                method(argument ? &*argument : raised);
            } catch (const std::exception& error) {
                Log::Error(where + " failed: " + error.what());
            }
        };
    }

    const ScreenFile& _file;
    // One entry per node: null until its object is made, and for good when the node is skipped.
    std::vector<SceneObject*> _made;
    // Pointers to components their objects own, one list per node in the order of its entries.
    std::vector<std::vector<Component*>> _components;
};

}  // namespace

std::vector<SceneObject*> ScreenFile::BuildInto(Scene scene) const {
    return Builder(*this).Build(&scene, nullptr);
}

void ScreenFile::BuildOnto(SceneObject& root) const {
    // Build puts a parentless node onto the given root, so two roots in the file would both be
    // written onto the same object. When Build throws, the root stays with the caller, perhaps
    // partly built.
    if (_roots.size() != 1)
        throw FormatException(_name + ": a template holds exactly one root object, this file " +
                              std::to_string(_roots.size()));
    Builder(*this).Build(nullptr, &root);
}

}  // namespace Engine
