#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// What an Animator plays: its parameters, its states (each playing a clip), the transitions
// between them and the state it starts in. Written as a readable JSON file (the format is
// described at AnimatorController::Parse) or built in code.

enum class AnimatorParameterType { Bool, Float, Int, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    // The starting value: 0/1 for a bool or trigger, the number for an int or float.
    float defaultValue = 0;
};

// The properties a clip can animate on an object.
enum class AnimatedProperty {
    AnchoredPosition,  // the RectTransform's anchoredPosition: x, y
    LocalPosition,     // the Transform's local position: x, y, z
    LocalScale,        // the Transform's local scale: x, y, z
    Color,             // the colour of the object's Graphic (an Image, a Text): r, g, b, a
    Active,            // the object's own active flag: 0 or 1, stepped
};

// How many numbers a value of the property has.
int ComponentCount(AnimatedProperty property);

using AnimatedValue = std::array<float, 4>;

struct AnimationKey {
    float time = 0;
    AnimatedValue value{};
};

// One property of one object, keyed over time. Between keys the value moves linearly; the
// active flag holds each key's value until the next key.
struct AnimationCurve {
    // The object, from the animator's own by child names: "" for the animator's object,
    // "Panel/Title" for the child "Title" of its child "Panel".
    std::string path;
    AnimatedProperty property = AnimatedProperty::LocalPosition;
    std::vector<AnimationKey> keys;  // in time order, at least one

    AnimatedValue Sample(float time) const;
};

struct AnimationClip {
    bool loop = false;
    std::vector<AnimationCurve> curves;

    // The time of the last key of any curve.
    float Length() const;
};

enum class ConditionMode { True, False, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    std::string parameter;
    ConditionMode mode = ConditionMode::True;
    float threshold = 0;  // for the comparisons
};

struct AnimatorTransition {
    // The state it leaves; empty for a transition from any state (never to the state it is in).
    std::string from;
    std::string to;
    // Every condition must hold. A trigger a transition takes is reset.
    std::vector<AnimatorCondition> conditions;
    // When set, the transition waits until the state it leaves has played this much of its clip
    // (1 = once through; a looping clip counts on: 1.5 is half-way through the second loop).
    std::optional<float> exitTime;
    // Seconds over which the animated values cross-fade from one state to the other.
    float duration = 0;
};

struct AnimatorState {
    std::string name;
    AnimationClip clip;
    float speed = 1;
};

struct AnimatorController {
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    std::string defaultState;  // empty: the first state

    const AnimatorState* FindState(std::string_view name) const;
    const AnimatorParameter* FindParameter(std::string_view name) const;

    // Checks what parsing checks for a controller built in code: states with unique names, a
    // default state and transitions naming states and parameters that exist, conditions fitting
    // their parameter's type, keys in time order with the property's number of values. A
    // FormatException names `source` and the place.
    void Validate(const std::string& source) const;

    // The controller a JSON text describes; a FormatException names `source` and the place of
    // the fault ("animations/Menu.json: states[1].clip.curves[0].keys[2]: ...").
    //
    //   {
    //     "parameters": [{"name": "open", "type": "bool", "default": false}, ...],
    //         types "bool", "float", "int", "trigger"; "default" optional
    //     "defaultState": "closed",                              optional: the first state
    //     "states": [
    //       {"name": "closed", "speed": 1,                       "speed" optional
    //        "clip": {"loop": false,                             "clip" and "loop" optional
    //                 "curves": [{"path": "Panel", "property": "anchoredPosition",
    //                             "keys": [{"time": 0, "value": [0, -300]}, ...]}]}}
    //     ],
    //         properties "anchoredPosition" (2 numbers), "localPosition", "localScale" (3),
    //         "color" (4), "active" (true/false)
    //     "transitions": [
    //       {"from": "closed", "to": "opening", "exitTime": 1, "duration": 0.25,
    //        "conditions": [{"parameter": "open", "mode": "true"},
    //                       {"parameter": "speed", "mode": "greater", "threshold": 0.5}]}
    //     ]
    //         "from": "*" for any state; modes "true", "false" (bools and triggers),
    //         "greater", "less", "equals", "notEqual" (numbers); "exitTime", "duration",
    //         "conditions" optional
    //   }
    static AnimatorController Parse(std::string_view json, const std::string& source);
    // Reads and parses a file; `source` names it in errors.
    static AnimatorController Load(const std::filesystem::path& file, const std::string& source);
};

}  // namespace Engine
