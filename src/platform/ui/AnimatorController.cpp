/*
 * Turns an animator's JSON text into a checked controller, and samples the keyed curves inside it.
 * Loading a file reads its text and hands it to the parser, where a reader walks the JSON tree
 * from the root down, building parameters, states with their clips, and transitions. The reader
 * checks shapes and types; a second pass over the finished controller checks what needs the whole
 * of it, such as names that refer to other entries. Both passes carry a place string down with
 * them, so that a fault found deep in the tree can be located. Code that builds a controller by
 * hand can run the second pass alone.
 */
#include "platform/ui/AnimatorController.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/engine/Errors.h"
#include "platform/engine/JsonNumbers.h"

namespace Engine {

// The counts match how many leading slots of the four in an AnimatedValue a property uses, so none
// may exceed 4. The switch has no default; a value outside the enumerators falls through to the 0
// at the end.
int ComponentCount(AnimatedProperty property) {
    switch (property) {
        case AnimatedProperty::AnchoredPosition:
            return 2;
        case AnimatedProperty::LocalPosition:
        case AnimatedProperty::LocalScale:
            return 3;
        case AnimatedProperty::Color:
            return 4;
        case AnimatedProperty::Active:
            return 1;
    }
    return 0;
}

// Clamps outside the keyed range: before the first key its value holds, after the last key the
// last one does. A curve without keys gives four zeros, and a curve with one key gives that key's
// value. The search relies on the keys being in strictly increasing time order, which Validate
// enforces.
AnimatedValue AnimationCurve::Sample(float time) const {
    if (keys.empty())
        return {};
    if (time <= keys.front().time)
        return keys.front().value;
    if (time >= keys.back().time)
        return keys.back().value;
    // The last key at or before the time; the next one lies after it.
    const auto next =
        std::upper_bound(keys.begin(), keys.end(), time,
                         [](float t, const AnimationKey& key) { return t < key.time; });
    // The two early returns for the ends leave a time strictly between the first and last key, so
    // the search can land neither on the first key nor past the last, and both neighbours exist.
    const AnimationKey& before = *(next - 1);
    // The flag is stepped, not blended: with keys 1 at 0 s and 0 at 2 s, time 1.9 still gives 1.
    if (property == AnimatedProperty::Active)
        return before.value;
    // Two keys at one time would make this a division by zero, which is why Validate refuses equal
    // times. For keys at 1 s and 3 s, time 1.5 gives 0.25, so a component going from 10 to 30
    // comes out as 15.
    const float fraction = (time - before.time) / (next->time - before.time);
    AnimatedValue value{};
    // Blends all four slots whatever the property; slots that are zero in both keys stay zero.
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = before.value[i] + (next->value[i] - before.value[i]) * fraction;
    return value;
}

// Looks at the last key of each curve alone, which is the latest one just because keys are in time
// order. A clip without curves has length 0, so a caller dividing by the length must allow for
// that.
float AnimationClip::Length() const {
    float length = 0;
    for (const AnimationCurve& curve : curves) {
        if (!curve.keys.empty())
            length = std::max(length, curve.keys.back().time);
    }
    return length;
}

// An exact, case-sensitive search that gives null when nothing matches. The pointer leads into the
// states vector, so adding or removing states can leave it dangling.
const AnimatorState* AnimatorController::FindState(std::string_view name) const {
    for (const AnimatorState& state : states) {
        if (state.name == name)
            return &state;
    }
    return nullptr;
}

const AnimatorParameter* AnimatorController::FindParameter(std::string_view name) const {
    for (const AnimatorParameter& parameter : parameters) {
        if (parameter.name == name)
            return &parameter;
    }
    return nullptr;
}

namespace {

// Builds "source: place: problem", leaving out the place when the fault concerns the root:
// "Menu.json: states[1].speed: not a finite number". Since it never returns, callers go on after a
// failed check without an else, for instance dereferencing a pointer they have just tested.
[[noreturn]] void Fail(const std::string& source, const std::string& place,
                       const std::string& problem) {
    throw FormatException(source + ": " + (place.empty() ? "" : place + ": ") + problem);
}

// Extends a place by one array element: "states[0].clip", "curves" and 2 give
// "states[0].clip.curves[2]". An empty place stands for the root and adds no leading dot.
std::string Indexed(const std::string& place, const char* member, size_t index) {
    return (place.empty() ? "" : place + ".") + member + "[" + std::to_string(index) + "]";
}

// Fits a condition to its parameter's type. Parameters must already have passed their own name
// checks, since the lookup takes the first match and an empty name is expected to match none.
void CheckCondition(const AnimatorController& controller, const AnimatorCondition& condition,
                    const std::string& source, const std::string& place) {
    const AnimatorParameter* parameter = controller.FindParameter(condition.parameter);
    if (!parameter)
        Fail(source, place, "no parameter \"" + condition.parameter + "\"");
    const bool flag = parameter->type == AnimatorParameterType::Bool ||
                      parameter->type == AnimatorParameterType::Trigger;
    const bool flagMode =
        condition.mode == ConditionMode::True || condition.mode == ConditionMode::False;
    // Both sides say "is this a yes/no matter", so a mismatch in either direction fails: a float
    // with the mode "true" (false against true) as much as a bool with "greater" (true against
    // false).
    if (flag != flagMode)
        Fail(source, place,
             flag ? "a bool or trigger parameter takes the mode \"true\" or \"false\""
                  : "a number parameter takes a comparison, not \"true\" or \"false\"");
    if (parameter->type == AnimatorParameterType::Trigger && condition.mode == ConditionMode::False)
        Fail(source, place, "a trigger is tested with the mode \"true\"");
}

}  // namespace

// Stops at the first fault by throwing. The order matters: states and parameters are proved to
// have unique, non-empty names before the default state, transitions and conditions look them up.
void AnimatorController::Validate(const std::string& source) const {
    if (states.empty())
        Fail(source, "states", "a controller needs at least one state");
    // The set holds views of the names inside the states vector instead of copies, which works
    // because nothing changes the vector during this const pass.
    std::set<std::string_view> names;
    for (size_t s = 0; s < states.size(); ++s) {
        const AnimatorState& state = states[s];
        const std::string place = Indexed("", "states", s);
        if (state.name.empty())
            Fail(source, place, "a state needs a name");
        if (!names.insert(state.name).second)
            Fail(source, place, "a second state named \"" + state.name + "\"");
        // Zero and negative speeds pass; infinities and NaN do not.
        if (!std::isfinite(state.speed))
            Fail(source, place + ".speed", "not a finite number");
        for (size_t c = 0; c < state.clip.curves.size(); ++c) {
            const AnimationCurve& curve = state.clip.curves[c];
            const std::string curvePlace = Indexed(place + ".clip", "curves", c);
            if (curve.keys.empty())
                Fail(source, curvePlace + ".keys", "a curve needs at least one key");
            for (size_t k = 0; k < curve.keys.size(); ++k) {
                const float time = curve.keys[k].time;
                // The finite test is needed beside the sign test because NaN < 0 is false. It also
                // has to come before the order test below, where a comparison with NaN would be
                // false too and let the key through.
                if (!std::isfinite(time) || time < 0)
                    Fail(source, Indexed(curvePlace, "keys", k), "a key's time is 0 or more");
                if (k > 0 && time <= curve.keys[k - 1].time)
                    Fail(source, Indexed(curvePlace, "keys", k),
                         "keys must be in increasing time order");
            }
        }
    }
    // A separate set from the states' one, so a state and a parameter may share a name.
    std::set<std::string_view> parameterNames;
    for (size_t p = 0; p < parameters.size(); ++p) {
        if (parameters[p].name.empty())
            Fail(source, Indexed("", "parameters", p), "a parameter needs a name");
        if (!parameterNames.insert(parameters[p].name).second)
            Fail(source, Indexed("", "parameters", p),
                 "a second parameter named \"" + parameters[p].name + "\"");
    }
    // An empty default is accepted, as it means the first state, and the check at the top
    // guarantees that there is one.
    if (!defaultState.empty() && !FindState(defaultState))
        Fail(source, "defaultState", "no state \"" + defaultState + "\"");
    for (size_t t = 0; t < transitions.size(); ++t) {
        const AnimatorTransition& transition = transitions[t];
        const std::string place = Indexed("", "transitions", t);
        // An empty "from" means any state and skips the lookup. "to" has no such exception: an
        // empty one fails, as no state has an empty name by now.
        if (!transition.from.empty() && !FindState(transition.from))
            Fail(source, place + ".from", "no state \"" + transition.from + "\"");
        if (!FindState(transition.to))
            Fail(source, place + ".to", "no state \"" + transition.to + "\"");
        if (!std::isfinite(transition.duration) || transition.duration < 0)
            Fail(source, place + ".duration", "a duration is 0 or more seconds");
        // Values above 1 are allowed, since a looping clip counts its loops on; an unset exit time
        // is not checked.
        if (transition.exitTime &&
            (!std::isfinite(*transition.exitTime) || *transition.exitTime < 0))
            Fail(source, place + ".exitTime", "an exit time is 0 or more");
        for (size_t c = 0; c < transition.conditions.size(); ++c)
            CheckCondition(*this, transition.conditions[c], source,
                           Indexed(place, "conditions", c));
    }
}

namespace {

using Json = nlohmann::json;

// Reads one file's JSON, naming the place of each fault.
class Reader {
  public:
    explicit Reader(const std::string& source) : _source(source) {}

    // Reads the sections in a fixed order, whatever their order in the file. Names are not
    // resolved here, so a transition to an unknown state gets through until Validate. A missing
    // "states" fails at once, while an empty array is left for Validate to refuse.
    AnimatorController Controller(const Json& root) {
        ExpectObject(root, "");
        AnimatorController controller;
        if (const Json* parameters = Member(root, "parameters")) {
            ExpectArray(*parameters, "parameters");
            for (size_t i = 0; i < parameters->size(); ++i)
                controller.parameters.push_back(
                    Parameter((*parameters)[i], Indexed("", "parameters", i)));
        }
        const Json* states = Member(root, "states");
        if (!states)
            Fail(_source, "", "missing \"states\"");
        ExpectArray(*states, "states");
        for (size_t i = 0; i < states->size(); ++i)
            controller.states.push_back(State((*states)[i], Indexed("", "states", i)));
        if (const Json* defaultState = Member(root, "defaultState"))
            controller.defaultState = String(*defaultState, "defaultState");
        if (const Json* transitions = Member(root, "transitions")) {
            ExpectArray(*transitions, "transitions");
            for (size_t i = 0; i < transitions->size(); ++i)
                controller.transitions.push_back(
                    Transition((*transitions)[i], Indexed("", "transitions", i)));
        }
        return controller;
    }

  private:
    AnimatorParameter Parameter(const Json& json, const std::string& place) {
        ExpectObject(json, place);
        AnimatorParameter parameter;
        parameter.name = String(Required(json, "name", place), place + ".name");
        const std::string type = String(Required(json, "type", place), place + ".type");
        if (type == "bool")
            parameter.type = AnimatorParameterType::Bool;
        else if (type == "float")
            parameter.type = AnimatorParameterType::Float;
        else if (type == "int")
            parameter.type = AnimatorParameterType::Int;
        else if (type == "trigger")
            parameter.type = AnimatorParameterType::Trigger;
        else
            Fail(_source, place + ".type",
                 "\"" + type + "\" is none of \"bool\", \"float\", \"int\", \"trigger\"");
        // The type has to be known first, as it decides which JSON the default may be: true for a
        // trigger becomes 1, 3 for an int becomes 3.0, and true for an int fails. Without a
        // default the parameter keeps its initial 0.
        if (const Json* value = Member(json, "default")) {
            const std::string valuePlace = place + ".default";
            switch (parameter.type) {
                case AnimatorParameterType::Bool:
                case AnimatorParameterType::Trigger:
                    parameter.defaultValue = Bool(*value, valuePlace) ? 1.0f : 0.0f;
                    break;
                case AnimatorParameterType::Int: {
                    const std::optional<int> whole = JsonInt(*value);
                    if (!whole)
                        Fail(_source, valuePlace, "not a whole number within range");
                    parameter.defaultValue = static_cast<float>(*whole);
                    break;
                }
                case AnimatorParameterType::Float:
                    parameter.defaultValue = Number(*value, valuePlace);
                    break;
            }
        }
        return parameter;
    }

    AnimatorState State(const Json& json, const std::string& place) {
        ExpectObject(json, place);
        AnimatorState state;
        state.name = String(Required(json, "name", place), place + ".name");
        if (const Json* speed = Member(json, "speed"))
            state.speed = Number(*speed, place + ".speed");
        if (const Json* clip = Member(json, "clip"))
            state.clip = Clip(*clip, place + ".clip");
        return state;
    }

    AnimationClip Clip(const Json& json, const std::string& place) {
        ExpectObject(json, place);
        AnimationClip clip;
        if (const Json* loop = Member(json, "loop"))
            clip.loop = Bool(*loop, place + ".loop");
        if (const Json* curves = Member(json, "curves")) {
            ExpectArray(*curves, place + ".curves");
            for (size_t i = 0; i < curves->size(); ++i)
                clip.curves.push_back(Curve((*curves)[i], Indexed(place, "curves", i)));
        }
        return clip;
    }

    AnimationCurve Curve(const Json& json, const std::string& place) {
        ExpectObject(json, place);
        AnimationCurve curve;
        if (const Json* path = Member(json, "path"))
            curve.path = String(*path, place + ".path");
        const std::string property = String(Required(json, "property", place), place + ".property");
        if (property == "anchoredPosition")
            curve.property = AnimatedProperty::AnchoredPosition;
        else if (property == "localPosition")
            curve.property = AnimatedProperty::LocalPosition;
        else if (property == "localScale")
            curve.property = AnimatedProperty::LocalScale;
        else if (property == "color")
            curve.property = AnimatedProperty::Color;
        else if (property == "active")
            curve.property = AnimatedProperty::Active;
        else
            Fail(_source, place + ".property",
                 "\"" + property +
                     "\" is none of \"anchoredPosition\", \"localPosition\", \"localScale\", "
                     "\"color\", \"active\"");
        // Read after the property, because the property decides what shape each key's value must
        // have.
        const Json& keys = Required(json, "keys", place);
        ExpectArray(keys, place + ".keys");
        for (size_t i = 0; i < keys.size(); ++i)
            curve.keys.push_back(Key(keys[i], curve.property, Indexed(place, "keys", i)));
        return curve;
    }

    AnimationKey Key(const Json& json, AnimatedProperty property, const std::string& place) {
        ExpectObject(json, place);
        AnimationKey key;
        key.time = Number(Required(json, "time", place), place + ".time");
        const Json& value = Required(json, "value", place);
        const std::string valuePlace = place + ".value";
        // The flag is written as a bare true or false, not as an array, and is stored as 1 or 0 in
        // the first slot.
        if (property == AnimatedProperty::Active) {
            key.value[0] = Bool(value, valuePlace) ? 1.0f : 0.0f;
            return key;
        }
        const size_t count = static_cast<size_t>(ComponentCount(property));
        // The length must match exactly: a "color" with three numbers fails instead of getting a
        // default alpha. Slots past the count keep their zeros.
        if (!value.is_array() || value.size() != count)
            Fail(_source, valuePlace, "expected an array of " + std::to_string(count) + " numbers");
        for (size_t i = 0; i < count; ++i)
            key.value[i] = Number(value[i], valuePlace + "[" + std::to_string(i) + "]");
        return key;
    }

    AnimatorTransition Transition(const Json& json, const std::string& place) {
        ExpectObject(json, place);
        AnimatorTransition transition;
        const std::string from = String(Required(json, "from", place), place + ".from");
        // The file's "*" becomes the empty string that stands for any state in the controller, so
        // Validate never looks up a state called "*".
        transition.from = from == "*" ? std::string() : from;
        transition.to = String(Required(json, "to", place), place + ".to");
        // An explicit null counts as absent and leaves the exit time unset, which differs from 0:
        // an unset one puts no wait on the transition.
        if (const Json* exitTime = Member(json, "exitTime"); exitTime && !exitTime->is_null())
            transition.exitTime = Number(*exitTime, place + ".exitTime");
        if (const Json* duration = Member(json, "duration"))
            transition.duration = Number(*duration, place + ".duration");
        if (const Json* conditions = Member(json, "conditions")) {
            ExpectArray(*conditions, place + ".conditions");
            for (size_t i = 0; i < conditions->size(); ++i)
                transition.conditions.push_back(
                    Condition((*conditions)[i], Indexed(place, "conditions", i)));
        }
        return transition;
    }

    AnimatorCondition Condition(const Json& json, const std::string& place) {
        ExpectObject(json, place);
        AnimatorCondition condition;
        condition.parameter = String(Required(json, "parameter", place), place + ".parameter");
        const std::string mode = String(Required(json, "mode", place), place + ".mode");
        static const std::pair<const char*, ConditionMode> kModes[] = {
            {"true", ConditionMode::True},       {"false", ConditionMode::False},
            {"greater", ConditionMode::Greater}, {"less", ConditionMode::Less},
            {"equals", ConditionMode::Equals},   {"notEqual", ConditionMode::NotEqual}};
        // Comparing a std::string with a C string compares the characters, not the addresses.
        const auto found = std::find_if(std::begin(kModes), std::end(kModes),
                                        [&](const auto& entry) { return mode == entry.first; });
        if (found == std::end(kModes))
            Fail(_source, place + ".mode",
                 "\"" + mode +
                     "\" is none of \"true\", \"false\", \"greater\", \"less\", \"equals\", "
                     "\"notEqual\"");
        condition.mode = found->second;
        // Accepted with any mode, including "true" and "false", and stays 0 when left out.
        if (const Json* threshold = Member(json, "threshold"))
            condition.threshold = Number(*threshold, place + ".threshold");
        return condition;
    }

    void ExpectObject(const Json& json, const std::string& place) {
        if (!json.is_object())
            Fail(_source, place, "expected an object");
    }
    void ExpectArray(const Json& json, const std::string& place) {
        if (!json.is_array())
            Fail(_source, place, "expected an array");
    }
    // Returns null for an absent member, which is how optional ones are told apart. The pointer
    // leads into the parsed tree, so the tree must outlive its use. Callers check with
    // ExpectObject first.
    const Json* Member(const Json& object, const char* name) {
        const auto found = object.find(name);
        return found == object.end() ? nullptr : &*found;
    }
    const Json& Required(const Json& object, const char* name, const std::string& place) {
        const Json* member = Member(object, name);
        if (!member)
            Fail(_source, place, std::string("missing \"") + name + "\"");
        return *member;
    }
    std::string String(const Json& json, const std::string& place) {
        if (!json.is_string())
            Fail(_source, place, "expected a string");
        return json.get<std::string>();
    }
    bool Bool(const Json& json, const std::string& place) {
        if (!json.is_boolean())
            Fail(_source, place, "expected true or false");
        return json.get<bool>();
    }
    float Number(const Json& json, const std::string& place) {
        const std::optional<float> number = JsonFloat(json);
        if (!number)
            Fail(_source, place, "expected a number within range");
        return *number;
    }

    // A reference, not a copy: the string given to the constructor must outlive the reader.
    const std::string& _source;
};

}  // namespace

AnimatorController AnimatorController::Parse(std::string_view json, const std::string& source) {
    // Declared outside the try block because the reader walks it afterwards. The catch turns the
    // library's syntax error into the same FormatException that the other faults raise, so callers
    // handle one type for bad content.
    Json root;
    try {
        root = Json::parse(json.begin(), json.end());
    } catch (const Json::parse_error& error) {
        // The library's text carries the line and column ("parse error at line 3, column 7").
        Fail(source, "", std::string("not valid JSON: ") + error.what());
    }
    // The temporary reader is gone after this line, but the controller owns copies of its strings
    // and depends on neither the reader nor the JSON tree.
    AnimatorController controller = Reader(source).Controller(root);
    controller.Validate(source);
    return controller;
}

// Reports a file that cannot be opened as FileNotFoundException, apart from the FormatException
// for bad content. An empty file opens normally and then fails in Parse, as empty text is not
// valid JSON.
AnimatorController AnimatorController::Load(const std::filesystem::path& file,
                                            const std::string& source) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw FileNotFoundException(source + ": cannot read " + file.string());
    std::ostringstream text;
    text << stream.rdbuf();
    return Parse(text.str(), source);
}

}  // namespace Engine
