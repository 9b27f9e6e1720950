/*
 * Reads a screen file from disk into a ScreenFile, and later tells whether that result still
 * matches the disk. The text is checked for size and nesting, parsed, and walked depth first into
 * one flat node list, where a parent precedes its children and links are indices. Templates come
 * through a callback as finished files and are copied in with their indices shifted. Names turn
 * into indices last, once the list is complete, and bound methods are then checked against the
 * target's components. A reader serves one file and keeps its ids, component cache and ownership
 * flags beside the file it fills.
 */
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/bundle/ComponentTypes.h"
#include "platform/bundle/JsonNesting.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Errors.h"
#include "platform/engine/FieldLinks.h"
#include "platform/graphics/Texture2D.h"
#include "platform/screens/PictureLoader.h"
#include "platform/screens/ScreenFile.h"
#include "platform/screens/ScreenFileFormat.h"
#include "platform/screens/internal/ComponentMembers.h"

namespace Engine {

using nlohmann::json;

namespace {

// Each object level is two JSON levels (the object and its "children" list), plus a few for a
// component's values.
constexpr size_t kMaxJsonNesting = 2 * kMaxScreenFileDepth + 8;

// Wording for error texts, indexed like the cases of ReadValue: entry 1, "a whole number", goes
// with case 1. Entries 2 and 3 read the same, as float and double look alike in JSON.
const char* const kValueKinds[] = {"true or false", "a whole number",   "a number",  "a number",
                                   "a string",      "[x, y]",           "[x, y, z]", "[x, y, z, w]",
                                   "a colour",      "a list of strings"};
// Stops the build when an alternative is added or removed. It compares counts alone, so a changed
// order has to be carried over to the table and to ReadValue by hand.
static_assert(std::size(kValueKinds) == std::variant_size_v<FieldValue>);

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// The 1-based line of a byte offset, for parse errors.
size_t LineOf(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

}  // namespace

// Reads one file: parses it, walks its objects into the flat list (copying instanced templates
// in), then resolves the names its references use against the whole tree.
class ScreenFileReader {
  public:
    ScreenFileReader(const std::filesystem::path& dataFolder, const std::string& file,
                     ScreenFile::TemplateSource templates)
        : _dataFolder(dataFolder), _templates(templates), _file(std::make_shared<ScreenFile>()) {
        _file->_name = file;
    }

    // Meant for one call per reader: nodes, ids and flags gather in members that are not reset.
    std::shared_ptr<const ScreenFile> Read() {
        // A template that instances itself, directly or not, would be copied in without end.
        if (std::find(Reading().begin(), Reading().end(), Key()) != Reading().end())
            Fail("", "instances itself through its templates");
        Reading().push_back(Key());
        // Takes the entry off again on each way out, a throw from Fail included. It stands after
        // the push, so the refusal above does not remove an entry that belongs to an outer reader.
        struct Done {
            ~Done() { Reading().pop_back(); }
        } done;

        const json document = Parse(ReadText());
        if (!document.is_object())
            Fail("", "is not a JSON object");
        for (const auto& [key, value] : document.items()) {
            if (key != "objects")
                Fail("", "has the unknown key \"" + key + "\"");
        }
        const auto objects = document.find("objects");
        if (objects == document.end() || !objects->is_array())
            Fail("", "has no \"objects\" list");
        // Depth counts from 1 at the roots, and the empty path tells ReadObject that there is no
        // parent to show.
        for (const json& object : *objects)
            _file->_roots.push_back(ReadObject(object, std::nullopt, "", 1));
        // Copied template nodes are passed over: their indices were settled when the template was
        // read, and their written paths start at the template's root, not at a root of this file.
        for (size_t node = 0; node < _file->_nodes.size(); ++node) {
            if (_own[node])
                ResolveNames(node);
        }
        return _file;
    }

  private:
    // Shared by the readers, since a template read while this file is being read has a reader of
    // its own. If a.json instances b.json and that instances a.json, the list holds both when
    // a.json comes up again, and the chain ends there.
    static std::vector<std::filesystem::path>& Reading() {
        static std::vector<std::filesystem::path> reading;
        return reading;
    }
    std::filesystem::path Key() const {
        return std::filesystem::absolute(_dataFolder / _file->_name).lexically_normal();
    }

    // Being noreturn lets a method that must give a value end in a call to it. An empty path drops
    // out of the text, as in "a.json: is not a JSON object".
    [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
        throw FormatException(_file->_name + ": " + (path.empty() ? "" : path + ": ") + what);
    }

    std::string ReadText() {
        const std::filesystem::path path = _dataFolder / _file->_name;
        std::error_code error;
        // Asked for before reading, so an oversized file is refused without being loaded. A file
        // of exactly the limit passes.
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (error)
            Fail("", "cannot be read (" + error.message() + ")");
        if (size > kMaxScreenFileBytes)
            Fail("", "is " + std::to_string(size) + " bytes, more than a screen file may be (" +
                         std::to_string(kMaxScreenFileBytes) + ")");
        // Binary mode leaves line ends as they are on disk, so the text has the same bytes the
        // size was taken of.
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that could not be opened is in the failed state without having reached an end.
        if (!in && !in.eof())
            Fail("", "cannot be read");
        // Kept for IsCurrent, which compares this time and size with the disk.
        _file->_sources.push_back({path, std::filesystem::last_write_time(path, error), size});
        return text;
    }

    json Parse(const std::string& text) const {
        // Measured on the raw text, before a JSON tree is built from it. The limit comes to 2 * 64
        // + 8 = 136 levels.
        if (JsonNestingDepth(text) > kMaxJsonNesting)
            Fail("", "nests deeper than " + std::to_string(kMaxScreenFileDepth) + " objects");
        try {
            return json::parse(text);
        } catch (const json::parse_error& error) {
            Fail("", "is not JSON: line " + std::to_string(LineOf(text, error.byte)) + ": " +
                         error.what());
        }
    }

    // ---- Values

    float Number(const json& value, const std::string& path, const std::string& field) const {
        if (!value.is_number())
            Fail(path, field + " is " + value.dump() + ", not a number");
        const double number = value.get<double>();
        // Tested as a double, because converting one beyond float's range is undefined. 1e39 is
        // finite as a double but lies above FLT_MAX, about 3.4e38, and is refused.
        if (!std::isfinite(number) || std::fabs(number) > FLT_MAX)
            Fail(path, field + " is " + value.dump() + ", too large");
        return static_cast<float>(number);
    }
    template <size_t N>
    std::array<float, N> Numbers(const json& value, const std::string& path,
                                 const std::string& field) const {
        // The length must match exactly: [0, 1, 2] given for a vector2 is refused and not cut
        // short.
        if (!value.is_array() || value.size() != N)
            Fail(path, field + " is " + value.dump() + ", not a list of " + std::to_string(N) +
                           " numbers");
        std::array<float, N> numbers;
        for (size_t i = 0; i < N; ++i)
            numbers[i] = Number(value[i], path, field);
        return numbers;
    }
    Vector2 ReadVector2(const json& value, const std::string& path, const std::string& field) {
        auto [x, y] = Numbers<2>(value, path, field);
        return {x, y};
    }
    Vector3 ReadVector3(const json& value, const std::string& path, const std::string& field) {
        auto [x, y, z] = Numbers<3>(value, path, field);
        return {x, y, z};
    }
    Quaternion ReadQuaternion(const json& value, const std::string& path,
                              const std::string& field) {
        auto [x, y, z, w] = Numbers<4>(value, path, field);
        return {x, y, z, w};
    }
    Color ReadColor(const json& value, const std::string& path, const std::string& field) {
        if (!value.is_string()) {
            auto [r, g, b, a] = Numbers<4>(value, path, field);
            return {r, g, b, a};
        }
        const std::string text = value.get<std::string>();
        const bool hex = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
                         std::all_of(text.begin() + 1, text.end(), [](char c) {
                             // The cast is needed because isxdigit is undefined for negative
                             // values other than EOF, which a plain char can hold.
                             return std::isxdigit(static_cast<unsigned char>(c));
                         });
        if (!hex)
            Fail(path,
                 field + " is " + value.dump() + ", not a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        // Two hex digits become a part from 0 to 1: in "#FF8000" part(1) is 255 / 255 = 1, part(3)
        // is 128 / 255, about 0.5, and part(5) is 0. The check above leaves nothing but hex
        // digits, so stoi has a number to read.
        auto part = [&](size_t at) { return std::stoi(text.substr(at, 2), nullptr, 16) / 255.0f; };
        // Seven characters carry no alpha, and the colour is then opaque.
        return {part(1), part(3), part(5), text.size() == 9 ? part(7) : 1.0f};
    }

    // A value of the field type at `type` (an index of FieldValue's alternatives).
    FieldValue ReadValue(size_t type, const json& value, const std::string& path,
                         const std::string& field) {
        // Comes back only when the condition holds, so the cases can call get right after it
        // without meeting another JSON type.
        auto expect = [&](bool holds) {
            if (!holds)
                Fail(path, field + " is " + value.dump() + ", not " + kValueKinds[type]);
        };
        switch (type) {
            case 0:
                expect(value.is_boolean());
                return value.get<bool>();
            case 1: {
                // 3.0 is a floating-point number to the JSON library and is refused here, though
                // its value is whole.
                expect(value.is_number_integer());
                // Large positive numbers are compared as unsigned first. Read straight as int64_t,
                // 18446744073709551615 would turn into -1 and pass as an int.
                const bool fits =
                    value.is_number_unsigned()
                        ? value.get<uint64_t>() <= uint64_t(INT32_MAX)
                        : value.get<int64_t>() >= INT32_MIN && value.get<int64_t>() <= INT32_MAX;
                if (!fits)
                    Fail(path, field + " is " + value.dump() + ", outside the range of an int");
                return static_cast<int>(value.get<int64_t>());
            }
            case 2:
                return Number(value, path, field);
            case 3:
                // Kept at full precision and not held to float's range, unlike case 2: 1e39 is
                // accepted here.
                expect(value.is_number() && std::isfinite(value.get<double>()));
                return value.get<double>();
            case 4:
                expect(value.is_string());
                return value.get<std::string>();
            case 5:
                return ReadVector2(value, path, field);
            case 6:
                return ReadVector3(value, path, field);
            case 7:
                return ReadQuaternion(value, path, field);
            case 8:
                return ReadColor(value, path, field);
            default: {
                // Index 9, the last alternative. An empty list passes, as all_of holds when there
                // are no items.
                expect(value.is_array() &&
                       std::all_of(value.begin(), value.end(),
                                   [](const json& item) { return item.is_string(); }));
                return value.get<StringList>();
            }
        }
    }

    // A binding's own argument: its type is the method's to check when it is called.
    FieldValue ReadArgument(const json& value, const std::string& path, const std::string& field) {
        if (value.is_boolean())
            return value.get<bool>();
        // Must come before the general number test, which whole numbers pass as well: 3 becomes an
        // int and 3.0 a float. ReadValue adds the range check.
        if (value.is_number_integer())
            return ReadValue(1, value, path, field);
        if (value.is_number())
            return Number(value, path, field);
        // Text is handed on as it stands, so "#FF0000" reaches the method as a string and not as a
        // colour.
        if (value.is_string())
            return value.get<std::string>();
        // The length alone tells the two vectors apart. A list of four numbers matches neither and
        // is refused.
        if (value.is_array() && value.size() == 2)
            return ReadVector2(value, path, field);
        if (value.is_array() && value.size() == 3)
            return ReadVector3(value, path, field);
        Fail(path, field + " is " + value.dump() +
                       ", not an argument a method takes (true or false, a number, a string, "
                       "[x, y] or [x, y, z])");
    }

    ScreenFile::ObjectName ReadName(const json& value, const std::string& path,
                                    const std::string& field) const {
        // The index of 0 means nothing yet; ResolveNames fills it in after the whole tree is read.
        if (value.is_string() && !value.get<std::string>().empty())
            return {value.get<std::string>(), false, 0};
        // The size test allows nothing beside the id, so an object with a second key is refused
        // instead of having that key ignored.
        if (value.is_object() && value.size() == 1 && value.contains("id") &&
            value["id"].is_string())
            return {value["id"].get<std::string>(), true, 0};
        Fail(path, field + " is " + value.dump() +
                       ", not an object's path (\"Canvas/Home\") or {\"id\": \"...\"}");
    }

    std::filesystem::path PicturePath(const std::string& written, const std::string& path,
                                      const std::string& field) const {
        // The path is judged part by part: "pictures/../a.png" is refused although it would end
        // inside the folder, while "a..b.png" is a single part and passes.
        const std::filesystem::path relative(written);
        // Pictures come from the data folder only, whatever a file says.
        const bool inside = !written.empty() && relative.is_relative() &&
                            std::none_of(relative.begin(), relative.end(),
                                         [](const auto& part) { return part == ".."; });
        if (!inside)
            Fail(path, field + " names the picture " + Quoted(written) +
                           ", which is not a path inside the data folder");
        return _dataFolder / relative;
    }

    std::shared_ptr<const Texture2D> ReadPicture(const json& value, const std::string& path,
                                                 const std::string& field) {
        if (!value.is_string())
            Fail(path, field + " is " + value.dump() + ", not a picture's path");
        const std::string written = value.get<std::string>();
        const std::filesystem::path file = PicturePath(written, path, field);
        // Loaded while the file is read, so a picture that cannot be read refuses the file before
        // objects are built from it. The loader's error is passed on with the object and field
        // that named the picture.
        try {
            return PictureLoader::Load(file);
        } catch (const std::exception& error) {
            Fail(path, field + " names the picture " + Quoted(written) +
                           ", which cannot be read: " + error.what());
        }
    }

    ScreenFile::Binding ReadBinding(const json& value, const std::string& path,
                                    const std::string& field) {
        if (!value.is_object())
            Fail(path, field + " has the binding " + value.dump() + ", not a JSON object");
        ScreenFile::Binding binding;
        // Presence is tracked apart from the values, because an unset method and one written as ""
        // would look the same in the binding.
        bool hasTarget = false, hasMethod = false;
        for (const auto& [key, item] : value.items()) {
            if (key == "target") {
                binding.target = ReadName(item, path, field + " target");
                hasTarget = true;
            } else if (key == "component") {
                if (!item.is_string())
                    Fail(path, field + " component is " + item.dump() + ", not a type name");
                // Stays empty when the key is left out, which CheckMethod and the builder take to
                // mean the target object itself.
                binding.component = item.get<std::string>();
            } else if (key == "method") {
                if (!item.is_string())
                    Fail(path, field + " method is " + item.dump() + ", not a method's name");
                binding.method = item.get<std::string>();
                hasMethod = true;
            } else if (key == "argument") {
                binding.argument = ReadArgument(item, path, field + " argument");
            } else {
                Fail(path, field + " has a binding with the unknown key \"" + key + "\"");
            }
        }
        if (!hasTarget || !hasMethod)
            Fail(path, field + " has a binding without a \"target\" and a \"method\"");
        return binding;
    }

    // ---- Components

    const ComponentMembers& MembersOf(const std::string& type, const std::string& path) {
        // Keeps what a type declares under the name the file uses, so a type used by a hundred
        // objects needs one prototype. The returned reference stays good while more types are
        // added, since std::map does not move its elements.
        auto known = _members.find(type);
        if (known != _members.end())
            return known->second;
        const std::unique_ptr<Component> prototype = ComponentTypes::Create(type);
        if (!prototype)
            Fail(path, "has the unknown component type " + Quoted(type));
        ComponentMembers members(*prototype);
        // Settled now, as the prototype is destroyed when this call ends while the cached entry
        // stays.
        members.isBehaviour = dynamic_cast<Behaviour*>(prototype.get()) != nullptr;
        return _members.emplace(type, std::move(members)).first->second;
    }

    ScreenFile::Setting ReadSetting(const ComponentMembers::Member& member, const std::string& name,
                                    const json& value, const std::string& path,
                                    const std::string& field) {
        // Fills the one part of the setting that fits its kind. The builder looks at the kind for
        // plain values, and lets the component's own member decide between references and events.
        ScreenFile::Setting setting;
        setting.field = name;
        using Kind = ComponentMembers::Member::Kind;
        switch (member.kind) {
            case Kind::Value:
                setting.kind = ScreenFile::Setting::Kind::Value;
                setting.value = ReadValue(member.valueType, value, path, field);
                break;
            case Kind::Reference: {
                // Pictures are loaded at once, whereas objects stay names until the whole tree is
                // known.
                const bool pictures = member.reference == ObjectReference::Kind::Texture;
                setting.kind = pictures ? ScreenFile::Setting::Kind::Pictures
                                        : ScreenFile::Setting::Kind::Objects;
                std::vector<const json*> items;
                // A lone null gives no items, and the builder then empties the member. A null
                // inside a list does become an item and is refused by ReadName or ReadPicture.
                if (member.isList) {
                    if (!value.is_array())
                        Fail(path, field + " is " + value.dump() + ", not a list");
                    for (const json& item : value)
                        items.push_back(&item);
                } else if (!value.is_null()) {
                    items.push_back(&value);
                }
                for (const json* item : items) {
                    if (pictures)
                        setting.pictures.push_back(ReadPicture(*item, path, field));
                    else
                        setting.objects.push_back(ReadName(*item, path, field));
                }
                break;
            }
            case Kind::Event:
                setting.kind = ScreenFile::Setting::Kind::Bindings;
                // Null is not accepted for an event; no bindings are written as an empty list.
                if (!value.is_array())
                    Fail(path, field + " is " + value.dump() + ", not a list of bindings");
                for (const json& binding : value)
                    setting.bindings.push_back(ReadBinding(binding, path, field));
                break;
        }
        return setting;
    }

    ScreenFile::ComponentEntry ReadComponent(const json& value, const std::string& path) {
        if (!value.is_object())
            Fail(path, "has the component " + value.dump() + ", not a JSON object");
        // Looked up ahead of the loop, because the other keys can be judged only by the members of
        // the type.
        const auto type = value.find("type");
        if (type == value.end() || !type->is_string())
            Fail(path, "has a component without a \"type\"");
        ScreenFile::ComponentEntry component;
        component.type = type->get<std::string>();
        const ComponentMembers& members = MembersOf(component.type, path);
        // The library hands out keys sorted by name and not in the file's order. The builder finds
        // settings by name, so the order has no effect there.
        for (const auto& [key, item] : value.items()) {
            const std::string field = component.type + "." + key;
            if (key == "type")
                continue;
            // Handled before the member lookup, so a member that is itself called "enabled" cannot
            // be set from a file.
            if (key == "enabled") {
                if (!members.isBehaviour)
                    Fail(path,
                         field + " is set, but a " + component.type + " cannot be switched off");
                if (!item.is_boolean())
                    Fail(path, field + " is " + item.dump() + ", not true or false");
                component.enabled = item.get<bool>();
                continue;
            }
            const auto member = members.members.find(key);
            if (member == members.members.end())
                Fail(path, component.type + " has no field \"" + key + "\"");
            component.settings.push_back(ReadSetting(member->second, key, item, path, field));
        }
        return component;
    }

    // ---- Objects

    void ReadRect(const json& value, ScreenFile::Node& node) {
        if (!value.is_object())
            Fail(node.path, "rect is " + value.dump() + ", not a JSON object");
        // Starts from what the node has, so an instance that gives just sizeDelta keeps the
        // anchors and pivot of the template's root. An empty rect still counts as one and gives
        // the object a RectTransform.
        ScreenFile::RectValues rect = node.rect.value_or(ScreenFile::RectValues{});
        for (const auto& [key, item] : value.items()) {
            const std::string field = "rect." + key;
            // Read before the key is judged, so an unknown key whose value is not two numbers is
            // reported for its value first.
            Vector2 read = ReadVector2(item, node.path, field);
            if (key == "anchorMin")
                rect.anchorMin = read;
            else if (key == "anchorMax")
                rect.anchorMax = read;
            else if (key == "anchoredPosition")
                rect.anchoredPosition = read;
            else if (key == "sizeDelta")
                rect.sizeDelta = read;
            else if (key == "pivot")
                rect.pivot = read;
            else
                Fail(node.path, "rect has the unknown key \"" + key + "\"");
        }
        node.rect = rect;
    }

    void ReadTransform(const json& value, ScreenFile::Node& node) {
        if (!value.is_object())
            Fail(node.path, "transform is " + value.dump() + ", not a JSON object");
        // Parts not given stay as they are: an instance that sets just the position keeps the
        // rotation and scale of the template's root.
        for (const auto& [key, item] : value.items()) {
            const std::string field = "transform." + key;
            if (key == "position")
                node.transform.position = ReadVector3(item, node.path, field);
            else if (key == "rotation")
                node.transform.rotation = ReadQuaternion(item, node.path, field);
            else if (key == "scale")
                node.transform.scale = ReadVector3(item, node.path, field);
            else
                Fail(node.path, "transform has the unknown key \"" + key + "\"");
        }
    }

    // Reads the keys an object and a template instance share into `node`.
    void ReadPlacement(const json& object, ScreenFile::Node& node, size_t index) {
        // A key left out changes nothing, so a template root's own values stand unless the
        // instance gives others. The node may already be in the list; nothing here adds to the
        // list, so the reference to it stays good.
        if (const auto active = object.find("active"); active != object.end()) {
            if (!active->is_boolean())
                Fail(node.path, "active is " + active->dump() + ", not true or false");
            node.active = active->get<bool>();
        }
        if (const auto skip = object.find("skipIfExists"); skip != object.end()) {
            // The builder makes a prototype from this name to learn the type to look for, so an
            // unknown name is refused already at reading.
            if (!skip->is_string() || !ComponentTypes::IsRegistered(skip->get<std::string>()))
                Fail(node.path,
                     "skipIfExists is " + skip->dump() + ", not a registered component type");
            node.skipIfExists = skip->get<std::string>();
        }
        if (const auto id = object.find("id"); id != object.end()) {
            if (!id->is_string() || id->get<std::string>().empty())
                Fail(node.path, "id is " + id->dump() + ", not a name");
            // emplace leaves an id that is present alone and reports false, which turns the second
            // use into an error. The index must be the node's place in the list, whether it is
            // there already or is the next to be added.
            if (!_ids.emplace(id->get<std::string>(), index).second)
                Fail(node.path, "has the id " + Quoted(id->get<std::string>()) +
                                    ", which another object has already");
        }
        const auto rect = object.find("rect");
        const auto transform = object.find("transform");
        if (rect != object.end() && transform != object.end())
            Fail(node.path, "has both a rect and a transform; a rect places the object");
        if (rect != object.end())
            ReadRect(*rect, node);
        if (transform != object.end())
            ReadTransform(*transform, node);
    }

    std::string NameOf(const json& object, const std::string& parentPath) const {
        // Resolve splits paths at '/', so a name holding one could not be reached by a path.
        // Callers pass "objects" in place of a parent path for a root object.
        const auto name = object.find("name");
        if (name == object.end() || !name->is_string() || name->get<std::string>().empty() ||
            name->get<std::string>().find('/') != std::string::npos)
            Fail(parentPath, "has a child whose \"name\" is missing or not a name without '/'");
        return name->get<std::string>();
    }

    // The parent has to be in the list already. Nodes and flags grow together, so one index fits
    // both. Adding may move the nodes in memory, so no reference to one may be held across this
    // call.
    size_t AddNode(ScreenFile::Node node, std::optional<size_t> parent, bool own) {
        const size_t index = _file->_nodes.size();
        // The list grows by one node at a time, so equality is enough: index 99999 is the last
        // accepted and 100000 is refused.
        if (index == kMaxScreenFileObjects)
            Fail(node.path, "is one object more than a screen file may hold (" +
                                std::to_string(kMaxScreenFileObjects) +
                                ", its templates' counted)");
        node.parent = parent;
        if (parent)
            _file->_nodes[*parent].children.push_back(index);
        _file->_nodes.push_back(std::move(node));
        _own.push_back(own);
        return index;
    }

    // Adds the object, then by recursion what is under it, and returns its index. With roots at
    // depth 1, an object at depth 64 passes and a child of it is refused.
    size_t ReadObject(const json& object, std::optional<size_t> parent,
                      const std::string& parentPath, size_t depth) {
        const std::string where = parentPath.empty() ? "objects" : parentPath;
        if (!object.is_object())
            Fail(parentPath, "has the object " + object.dump() + ", not a JSON object");
        if (depth > kMaxScreenFileDepth)
            Fail(parentPath,
                 "nests objects deeper than " + std::to_string(kMaxScreenFileDepth) + " levels");
        // Decided before the name is read, because an instance may leave its name out.
        if (object.contains("template"))
            return ReadInstance(object, parent, parentPath);

        ScreenFile::Node node;
        node.name = NameOf(object, where);
        node.path = parentPath.empty() ? node.name : parentPath + "/" + node.name;
        static const std::set<std::string> kKeys = {"name",       "active",   "id",
                                                    "tag",        "rect",     "transform",
                                                    "components", "children", "skipIfExists"};
        for (const auto& [key, value] : object.items()) {
            if (!kKeys.contains(key))
                Fail(node.path, "has the unknown key \"" + key + "\"");
        }
        if (const auto tag = object.find("tag"); tag != object.end()) {
            if (!tag->is_string())
                Fail(node.path, "tag is " + tag->dump() + ", not a string");
            node.tag = tag->get<std::string>();
        }
        // The place the node will take, needed already for its id. It holds because neither
        // ReadPlacement nor ReadComponent adds nodes before AddNode is reached.
        const size_t index = _file->_nodes.size();
        ReadPlacement(object, node, index);
        if (const auto components = object.find("components"); components != object.end()) {
            if (!components->is_array())
                Fail(node.path, "components is not a list");
            for (const json& component : *components)
                node.components.push_back(ReadComponent(component, node.path));
        }
        // Copied out, as the move below takes the node's strings away while the children still
        // need the path.
        const std::string path = node.path;
        // Added ahead of its children, so they find their parent by index and the list keeps
        // parents first, as the builder's first pass needs.
        AddNode(std::move(node), parent, true);
        if (const auto children = object.find("children"); children != object.end()) {
            if (!children->is_array())
                Fail(path, "children is not a list");
            for (const json& child : *children)
                ReadObject(child, index, path, depth + 1);
        }
        return index;
    }

    // Copies the template's objects in below `parent`, its root placed as the instance says.
    size_t ReadInstance(const json& object, std::optional<size_t> parent,
                        const std::string& parentPath) {
        const json& templatePath = object["template"];
        if (!templatePath.is_string() || templatePath.get<std::string>().empty())
            Fail(parentPath.empty() ? "objects" : parentPath,
                 "has the template " + templatePath.dump() + ", not a template's path");
        const std::string written = templatePath.get<std::string>();
        // "Prefabs/ListEntry" gives the name "ListEntry", and a path without a slash is the name
        // as a whole. A "name" in the instance replaces it.
        const size_t slash = written.rfind('/');
        std::string name = slash == std::string::npos ? written : written.substr(slash + 1);
        if (object.contains("name"))
            name = NameOf(object, parentPath.empty() ? "objects" : parentPath);
        const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        static const std::set<std::string> kKeys = {"template", "name",      "active",      "id",
                                                    "rect",     "transform", "skipIfExists"};
        // A tag, components and children come from the template alone, so these keys are refused
        // on an instance.
        for (const auto& [key, value] : object.items()) {
            if (!kKeys.contains(key))
                Fail(path, "has the key \"" + key + "\", which a template instance cannot have");
        }
        std::shared_ptr<const ScreenFile> source;
        // The template's own message follows the place of the instance, so an error several
        // templates down shows the chain that led to it.
        try {
            source = _templates(_dataFolder, "templates/" + written + ".json");
        } catch (const std::exception& error) {
            Fail(path, "instances the template " + Quoted(written) + ": " + error.what());
        }
        // A single root lets the instance stand in the tree as one object, and lets the loop below
        // count on a parent for the other nodes.
        if (source->Roots().size() != 1)
            Fail(path, "instances the template " + Quoted(written) +
                           ", which does not hold exactly one root object");
        // Makes this file depend on the template's sources too, so IsCurrent notices a change in a
        // template, including one that template instances itself.
        _file->_sources.insert(_file->_sources.end(), source->Sources().begin(),
                               source->Sources().end());

        // Template node 0 lands at this index and node 3 at offset + 3. That holds because the
        // loop appends the nodes one after another with nothing in between.
        const size_t offset = _file->_nodes.size();
        const size_t root = source->Roots().front();
        const std::string& rootName = source->Nodes()[root].name;
        for (size_t i = 0; i < source->Nodes().size(); ++i) {
            // Changed as a copy, since the template is const and other holders may share it.
            ScreenFile::Node copy = source->Nodes()[i];
            // Swaps the root's name at the front for the instance's path: with the root "Entry"
            // and the instance "Home/Row", "Entry/Label" loses five characters and becomes
            // "Home/Row/Label".
            copy.path = path + copy.path.substr(rootName.size());
            for (auto& component : copy.components) {
                for (auto& setting : component.settings) {
                    // These indices count within the template, so they shift like the nodes:
                    // target 2 at offset 5 becomes 7.
                    for (auto& target : setting.objects)
                        target.node += offset;
                    for (auto& binding : setting.bindings)
                        binding.target.node += offset;
                }
            }
            // The root hangs below the instance's parent, or becomes a root of this file when
            // there is none; the other nodes keep their parent, shifted.
            std::optional<size_t> copyParent =
                i == root ? parent : std::optional<size_t>(*copy.parent + offset);
            copy.children.clear();  // AddNode lists them again as they are added
            if (i == root)
                copy.name = name;
            AddNode(std::move(copy), copyParent, false);
        }
        // Comes after the copying, so that the instance's values replace the root's. An id given
        // here leads to the copied root, and the template's own ids are not entered in this file's
        // table.
        ReadPlacement(object, _file->_nodes[offset + root], offset + root);
        return offset + root;
    }

    // ---- Names

    size_t Resolve(ScreenFile::ObjectName& name, const std::string& path,
                   const std::string& field) const {
        // Finds objects written in this file and the roots of its instances, the two that
        // ReadPlacement records ids for.
        if (name.byId) {
            const auto found = _ids.find(name.written);
            if (found == _ids.end())
                Fail(path, field + " names " + name.Shown() + ", which is not in the file");
            return found->second;
        }
        const std::vector<size_t>* candidates = &_file->_roots;
        std::optional<size_t> reached;
        size_t start = 0;
        // For "Canvas/Home" the steps run from 0 to 6 and from 7 to 11, then start is 12 and the
        // loop ends. Because of the <=, "Canvas/" has a second, empty step to match and does not
        // pass as "Canvas".
        while (start <= name.written.size()) {
            const size_t slash = std::min(name.written.find('/', start), name.written.size());
            const std::string step = name.written.substr(start, slash - start);
            std::optional<size_t> match;
            // Goes on after a match to notice a second sibling of the same name. Such a step is
            // refused even if the rest of the path would fit just one of the two.
            for (size_t candidate : *candidates) {
                if (_file->_nodes[candidate].name != step)
                    continue;
                if (match)
                    Fail(path, field + " names " + name.Shown() +
                                   ", which is more than one object; give the one meant an id");
                match = candidate;
            }
            if (!match)
                Fail(path, field + " names " + name.Shown() + ", which is not in the file");
            reached = match;
            // Points into a node's own list, which holds because no nodes are added while names
            // are resolved.
            candidates = &_file->_nodes[*match].children;
            start = slash + 1;
        }
        // Has a value here: the loop runs at least once, and a step without a match ends in Fail.
        return *reached;
    }

    void ResolveNames(size_t index) {
        // Runs on the complete list, so a name may point to an object written later in the file.
        ScreenFile::Node& node = _file->_nodes[index];
        for (auto& component : node.components) {
            for (auto& setting : component.settings) {
                const std::string field = component.type + "." + setting.field;
                for (auto& target : setting.objects)
                    target.node = Resolve(target, node.path, field);
                for (auto& binding : setting.bindings) {
                    // The index is stored first, because CheckMethod looks the target node up by
                    // it.
                    binding.target.node = Resolve(binding.target, node.path, field);
                    CheckMethod(binding, node.path, field);
                }
            }
        }
    }

    // The bound method must be one the target's component declares (or SetActive of the object).
    void CheckMethod(const ScreenFile::Binding& binding, const std::string& path,
                     const std::string& field) {
        const ScreenFile::Node& target = _file->_nodes[binding.target.node];
        const std::string shown = binding.target.Shown();
        if (binding.component.empty()) {
            // The builder binds SetActive for a binding without a component whatever name it
            // carries, so another name must be stopped here.
            if (binding.method != "SetActive")
                Fail(path, field + " binds the method " + Quoted(binding.method) + " of " + shown +
                               ", which objects do not have (their own is SetActive)");
            return;
        }
        // Judges the first component the name fits, as Bound does when it binds. With two
        // components of one type on the target, the second is not asked.
        for (const auto& component : target.components) {
            if (!NamesComponentType(component.type, binding.component))
                continue;
            // Uses the cached members of the type, so the check needs no live object.
            if (!MembersOf(component.type, path).methods.contains(binding.method))
                Fail(path, field + " binds " + binding.component + "." + binding.method + " of " +
                               shown + ", which " + binding.component + " does not declare");
            return;
        }
        Fail(path, field + " binds a method of " + shown + ", which has no " + binding.component);
    }

    std::filesystem::path _dataFolder;
    // Asked by ReadInstance for a template's finished file.
    ScreenFile::TemplateSource _templates;
    // Filled during reading and handed out as const by Read.
    std::shared_ptr<ScreenFile> _file;
    std::vector<bool> _own;  // nodes written in this file rather than copied from a template
    // Ids given in this file, with the index of the node that has them.
    std::map<std::string, size_t> _ids;
    // What component types declare, by the type name as the file writes it. Two registered names
    // of one type have an entry each.
    std::map<std::string, ComponentMembers> _members;
};

std::shared_ptr<const ScreenFile> ScreenFile::Read(const std::filesystem::path& dataFolder,
                                                   const std::string& file,
                                                   TemplateSource templates) {
    // Goes to the disk on each call and keeps no result itself. A caller that holds on to one can
    // ask IsCurrent whether it still stands.
    return ScreenFileReader(dataFolder, file, templates).Read();
}

bool ScreenFile::IsCurrent() const {
    // Covers the file itself and the templates copied into it, where one changed time or size is
    // enough for false. Pictures are not among the sources, so a changed picture does not show
    // here. A file that is gone fails the size query and counts as changed.
    return std::all_of(_sources.begin(), _sources.end(), [](const Source& source) {
        std::error_code error;
        const auto written = std::filesystem::last_write_time(source.file, error);
        const auto size = std::filesystem::file_size(source.file, error);
        return !error && written == source.written && size == source.size;
    });
}

}  // namespace Engine
