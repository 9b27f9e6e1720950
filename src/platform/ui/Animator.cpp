/*
 * Runs a state machine of animation clips and writes the sampled values to scene objects. Play
 * lays a controller out in parallel arrays: _values follows its parameters, _curveBindings its
 * states, and each binding stands for one property at one path, shared by all clips that animate
 * it. Update then advances the clip times, writes the values through Apply and looks for a
 * transition, which reads the parameters that the setters stored. Public calls reach the
 * controller through Ready, which may load it, so even a getter can start the animator. The
 * indices hold for the present controller only, so Play rebuilds them all.
 */
#include "platform/ui/Animator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

namespace {

using Types = std::initializer_list<AnimatorParameterType>;
// At namespace scope the arrays behind these lists live as long as the program, so the lists can
// be passed by value.
constexpr Types kFlag = {AnimatorParameterType::Bool};
constexpr Types kFloat = {AnimatorParameterType::Float};
constexpr Types kInt = {AnimatorParameterType::Int};
constexpr Types kTrigger = {AnimatorParameterType::Trigger};

// Where the clip's time lies in its keys: wrapped for a loop, held at the end otherwise.
float ClipTime(const AnimationClip& clip, float time) {
    const float length = clip.Length();
    // Also keeps fmod from dividing by zero, which would give NaN.
    if (length <= 0)
        return 0;
    // With a length of 2, time 5 gives 1 in a loop and 2 otherwise. A loop at exactly 2 is back at
    // 0.
    if (clip.loop)
        return std::fmod(time, length);
    return std::min(time, length);
}

}  // namespace

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    if (!controller)
        throw ArgumentNullException("controller");
    // Validation comes before Play, which looks states up without checking the result. When it
    // throws, the controller that was playing goes on untouched.
    controller->Validate("controller of " + Owner()->Name());
    _loadTried = true;
    Play(std::move(controller));
}

// Ready reads the path only while no controller plays. Clearing _loadTried lets it try again after
// an earlier path failed to load.
void Animator::SetControllerPath(std::string path) {
    _controllerPath = std::move(path);
    _loadTried = false;
}

void Animator::SetBool(std::string_view name, bool value) {
    SetValue(name, value ? 1.0f : 0.0f, kFlag);
}
bool Animator::GetBool(std::string_view name) const {
    return Value(name, kFlag) != 0;
}
void Animator::SetFloat(std::string_view name, float value) {
    SetValue(name, value, kFloat);
}
float Animator::GetFloat(std::string_view name) const {
    return Value(name, kFloat);
}
void Animator::SetInteger(std::string_view name, int value) {
    // All parameters are kept as floats, which hold whole numbers exactly up to 16777216 in size.
    SetValue(name, static_cast<float>(value), kInt);
}
int Animator::GetInteger(std::string_view name) const {
    return static_cast<int>(Value(name, kInt));
}
void Animator::SetTrigger(std::string_view name) {
    SetValue(name, 1, kTrigger);
}
void Animator::ResetTrigger(std::string_view name) {
    SetValue(name, 0, kTrigger);
}

std::string Animator::CurrentStateName() const {
    return Ready() ? _controller->states[_current.state].name : std::string();
}

std::string Animator::NextStateName() const {
    return Ready() && _next ? _controller->states[_next->state].name : std::string();
}

// The time is not wrapped for a loop: a clip of 2 seconds that has run for 5 answers 2.5. Exit
// times are compared with this number.
float Animator::CurrentStateNormalizedTime() const {
    if (!Ready())
        return 0;
    const float length = _controller->states[_current.state].clip.Length();
    // A clip without length has played through as soon as it starts.
    return length > 0 ? _current.time / length : 1.0f;
}

void Animator::VisitOwnFields(FieldVisitor& visitor) {
    visitor.Field("controller", &_controllerPath);
    visitor.Field("unscaledTime", &_unscaledTime);
    visitor.Method("SetTrigger", [this](const FieldValue* argument) {
        const auto* name = argument ? std::get_if<std::string>(argument) : nullptr;
        if (!name)
            throw FormatException("SetTrigger takes the trigger's name.");
        SetTrigger(*name);
    });
}

// After this returns true, _controller is set and the arrays built by Play match it. The methods
// that index into them rely on that.
bool Animator::Ready() {
    if (!_controller && !_loadTried) {
        // Asked again until a screen file or the code names one.
        if (_controllerPath.empty()) {
            Report("Animator on " + Owner()->Name() + " has no controller");
            return false;
        }
        // Set before the attempt, so a file that fails is not read and logged again on every
        // frame.
        _loadTried = true;
        try {
            const std::filesystem::path file =
                std::filesystem::path(Application::PackagedDataPath()) / _controllerPath;
            Play(std::make_shared<const AnimatorController>(
                AnimatorController::Load(file, _controllerPath)));
        } catch (const std::exception& error) {
            Log::Error("Animator on " + Owner()->Name() + ": " + error.what());
        }
    }
    return _controller != nullptr;
}

// The index is good for both the controller's parameters and _values, which Play fills in the same
// order. The first parameter with the name decides, so one of another type ends the search.
std::optional<size_t> Animator::Parameter(std::string_view name, Types types) const {
    if (!Ready())
        return std::nullopt;
    const auto& parameters = _controller->parameters;
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name != name)
            continue;
        if (std::find(types.begin(), types.end(), parameters[i].type) != types.end())
            return i;
        Report("Animator on " + Owner()->Name() + ": the parameter \"" + std::string(name) +
               "\" is of another type");
        return std::nullopt;
    }
    Report("Animator on " + Owner()->Name() + ": no parameter \"" + std::string(name) + "\"");
    return std::nullopt;
}

void Animator::SetValue(std::string_view name, float value, Types types) {
    if (const auto index = Parameter(name, types))
        _values[*index] = value;
}

float Animator::Value(std::string_view name, Types types) const {
    const auto index = Parameter(name, types);
    return index ? _values[*index] : 0.0f;
}

void Animator::Play(std::shared_ptr<const AnimatorController> controller) {
    _controller = std::move(controller);
    _values.clear();
    for (const AnimatorParameter& parameter : _controller->parameters)
        _values.push_back(parameter.defaultValue);
    _bindings.clear();
    _curveBindings.clear();
    for (const AnimatorState& state : _controller->states) {
        // A state whose clip has no curves still gets its empty list, which keeps _curveBindings
        // in step with the states.
        std::vector<size_t>& curves = _curveBindings.emplace_back();
        for (const AnimationCurve& curve : state.clip.curves) {
            const auto same = std::find_if(_bindings.begin(), _bindings.end(), [&](const auto& b) {
                return b.path == curve.path && b.property == curve.property;
            });
            // When no binding matches, this distance equals the number of bindings, which is the
            // index the new one is about to get: with three bindings it is 3. It must be taken
            // before push_back, which can invalidate the iterator.
            curves.push_back(static_cast<size_t>(same - _bindings.begin()));
            if (same == _bindings.end())
                _bindings.push_back({curve.path, curve.property, {}, {}, false});
        }
    }
    // An empty default name means the first state. The pointer's distance from the start of the
    // array then gives the state's index.
    const AnimatorState* first = _controller->defaultState.empty()
                                     ? &_controller->states.front()
                                     : _controller->FindState(_controller->defaultState);
    _current = {static_cast<size_t>(first - _controller->states.data()), 0};
    // A transition under way holds a state index of the previous controller, which may not exist
    // in this one.
    _next.reset();
}

void Animator::Update() {
    if (!Ready())
        return;
    const float delta = _unscaledTime ? Time::UnscaledDeltaTime() : Time::DeltaTime();
    const auto& states = _controller->states;
    // The state's speed scales its clip time but not _transitionElapsed below, so a fade lasts its
    // stated duration whatever the speeds are.
    _current.time += delta * states[_current.state].speed;
    if (_next) {
        _next->time += delta * states[_next->state].speed;
        _transitionElapsed += delta;
        if (_transitionElapsed >= _transitionDuration) {
            // The new state keeps the clip time it gained during the fade: after 0.25 seconds at
            // speed 2 it goes on from 0.5 and does not start over.
            _current = *_next;
            _next.reset();
        }
    }
    // The state is written as it stands before it is left, so that a clip ending on this frame
    // shows its last keys. A transition runs to its end before the next one is looked for.
    Apply();
    // The second write shows the outcome on this same frame: the new state's first keys, or the
    // fade at weight 0, where an object that either state has active is already switched on. At
    // most one transition is taken per frame.
    if (!_next && TakeTransition())
        Apply();
}

// The parameter is found by name and its position used as the index into _values. The lookup is
// not checked, so each condition must name a parameter of the controller.
bool Animator::Holds(const AnimatorCondition& condition) const {
    const float value = _values[static_cast<size_t>(
        _controller->FindParameter(condition.parameter) - _controller->parameters.data())];
    switch (condition.mode) {
        case ConditionMode::True:
            return value != 0;
        case ConditionMode::False:
            return value == 0;
        case ConditionMode::Greater:
            return value > condition.threshold;
        case ConditionMode::Less:
            return value < condition.threshold;
        // The comparison is exact, which suits whole numbers; a computed float may miss its
        // threshold by a rounding error.
        case ConditionMode::Equals:
            return value == condition.threshold;
        case ConditionMode::NotEqual:
            return value != condition.threshold;
    }
    return false;
}

// Transitions are tried in the controller's order, so an earlier one wins when several could be
// taken.
bool Animator::TakeTransition() {
    const std::string& here = _controller->states[_current.state].name;
    for (const AnimatorTransition& transition : _controller->transitions) {
        const bool fromAny = transition.from.empty();
        // An empty "from" stands for any state. Such a transition is passed over when it leads to
        // the current state, which it would otherwise restart for as long as its conditions hold.
        // One that names its "from" may lead back to the same state.
        if (fromAny ? transition.to == here : transition.from != here)
            continue;
        // Counted in clip lengths: 0.75 on a clip of 2 seconds lets the transition go from 1.5
        // seconds on.
        if (transition.exitTime && CurrentStateNormalizedTime() < *transition.exitTime)
            continue;
        // An empty list counts as fulfilled, so a transition without conditions depends on its
        // exit time alone, or goes at once when it has none.
        if (!std::all_of(transition.conditions.begin(), transition.conditions.end(),
                         [this](const AnimatorCondition& c) { return Holds(c); }))
            continue;
        // Triggers are used up only here, when the transition is certain. One that was set while
        // another condition failed stays set for a later frame.
        for (const AnimatorCondition& condition : transition.conditions) {
            if (_controller->FindParameter(condition.parameter)->type ==
                AnimatorParameterType::Trigger)
                ResetTrigger(condition.parameter);
        }
        const Playing target{
            static_cast<size_t>(_controller->FindState(transition.to) - _controller->states.data()),
            0};
        // Without a duration the state changes at once. This also means that _next is never set
        // with a duration of zero, by which Apply would divide.
        if (transition.duration <= 0) {
            _current = target;
            return true;
        }
        // Every binding is recorded, as the values stand after this frame's Apply. Apply falls
        // back on them for a property that one of the two states does not animate.
        for (Binding& binding : _bindings) {
            if (const auto value = Read(binding))
                binding.atTransitionStart = *value;
        }
        _next = target;
        _transitionElapsed = 0;
        _transitionDuration = transition.duration;
        return true;
    }
    return false;
}

// Position i in the state's list belongs to curve i of its clip, as Play laid them out. No result
// means that the state does not animate this property.
std::optional<AnimatedValue> Animator::Sample(const Playing& playing, size_t binding) const {
    const AnimatorState& state = _controller->states[playing.state];
    const std::vector<size_t>& curves = _curveBindings[playing.state];
    for (size_t i = 0; i < curves.size(); ++i) {
        if (curves[i] == binding)
            return state.clip.curves[i].Sample(ClipTime(state.clip, playing.time));
    }
    return std::nullopt;
}

void Animator::Apply() {
    const float weight =
        _next ? std::clamp(_transitionElapsed / _transitionDuration, 0.0f, 1.0f) : 0.0f;
    for (size_t i = 0; i < _bindings.size(); ++i) {
        Binding& binding = _bindings[i];
        std::optional<AnimatedValue> from = Sample(_current, i);
        if (!_next) {
            if (from)
                Write(binding, *from);
            continue;
        }
        std::optional<AnimatedValue> to = Sample(*_next, i);
        // The binding belongs to clips of other states and is left alone.
        if (!from && !to)
            continue;
        // The side without a curve stands still at the recorded value while the other side keeps
        // moving, and the two are blended like any pair.
        const AnimatedValue a = from.value_or(binding.atTransitionStart);
        const AnimatedValue b = to.value_or(binding.atTransitionStart);
        AnimatedValue blended{};
        if (binding.property == AnimatedProperty::Active) {
            // A flag has no halfway value, so the weight plays no part.
            blended[0] = (a[0] != 0 || b[0] != 0) ? 1.0f : 0.0f;
        } else {
            for (size_t c = 0; c < blended.size(); ++c)
                blended[c] = a[c] + (b[c] - a[c]) * weight;
        }
        Write(binding, blended);
    }
}

// Walks the path from the animator's own object one name at a time and keeps the result in the
// binding, so later frames skip the search. "Panel/Icon" looks for a child "Panel" and then for
// "Icon" under it; an empty path is the owner itself. Among children of the same name the first is
// taken.
SceneObject* Animator::Resolve(Binding& binding) {
    if (SceneObject* target = binding.target.Get())
        return target;
    SceneObject* node = Owner();
    std::string_view rest = binding.path;
    while (node && !rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        // The last name has no slash, and npos + 1 would wrap to 0 and leave the same name to be
        // searched for again one level down.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        SceneObject* found = nullptr;
        for (size_t c = 0; c < node->ChildCount() && !found; ++c) {
            if (node->Child(c)->Name() == name)
                found = node->Child(c);
        }
        node = found;
    }
    if (!node) {
        Report("Animator on " + Owner()->Name() + ": no object at \"" + binding.path + "\"");
        return nullptr;
    }
    binding.target = Ref<SceneObject>(node);
    return node;
}

// Packs the property into the four floats that curves use, with 0 in the unused places. Write
// unpacks the same layout, so the two must change together.
std::optional<AnimatedValue> Animator::Read(Binding& binding) {
    SceneObject* target = Resolve(binding);
    if (!target)
        return std::nullopt;
    switch (binding.property) {
        case AnimatedProperty::AnchoredPosition:
            if (const auto* rect = target->GetComponent<RectTransform>()) {
                const Vector2 position = rect->AnchoredPosition();
                return AnimatedValue{position.x, position.y, 0, 0};
            }
            break;
        case AnimatedProperty::LocalPosition: {
            const Vector3 position = target->GetTransform().LocalPosition();
            return AnimatedValue{position.x, position.y, position.z, 0};
        }
        case AnimatedProperty::LocalScale: {
            const Vector3 scale = target->GetTransform().LocalScale();
            return AnimatedValue{scale.x, scale.y, scale.z, 0};
        }
        case AnimatedProperty::Color:
            if (const auto* graphic = target->GetComponent<Graphic>()) {
                const Color color = graphic->GetColor();
                return AnimatedValue{color.r, color.g, color.b, color.a};
            }
            break;
        case AnimatedProperty::Active:
            return AnimatedValue{target->ActiveSelf() ? 1.0f : 0.0f, 0, 0, 0};
    }
    // Reached by the cases that found no component on the object.
    ReportNoPart(binding);
    return std::nullopt;
}

void Animator::Write(Binding& binding, const AnimatedValue& value) {
    SceneObject* target = Resolve(binding);
    if (!target)
        return;
    switch (binding.property) {
        case AnimatedProperty::AnchoredPosition:
            if (auto* rect = target->GetComponent<RectTransform>()) {
                rect->SetAnchoredPosition({value[0], value[1]});
                return;
            }
            break;
        case AnimatedProperty::LocalPosition:
            target->GetTransform().SetLocalPosition({value[0], value[1], value[2]});
            return;
        case AnimatedProperty::LocalScale:
            target->GetTransform().SetLocalScale({value[0], value[1], value[2]});
            return;
        case AnimatedProperty::Color:
            if (auto* graphic = target->GetComponent<Graphic>()) {
                graphic->SetColor({value[0], value[1], value[2], value[3]});
                return;
            }
            break;
        case AnimatedProperty::Active:
            // Clips are written on every frame, but SetActive is called only when the flag really
            // changes.
            if (target->ActiveSelf() != (value[0] != 0))
                target->SetActive(value[0] != 0);
            return;
    }
    ReportNoPart(binding);
}

// Only AnchoredPosition and Color need a component and can end up here, so a choice between two
// names is enough. Another property that depends on a component needs its own name here.
void Animator::ReportNoPart(const Binding& binding) const {
    Report("Animator on " + Owner()->Name() + ": \"" + binding.path + "\" has no " +
           (binding.property == AnimatedProperty::Color ? "Graphic" : "RectTransform") +
           " to animate");
}

void Animator::Report(const std::string& problem) const {
    // The text itself is the key, so a message must not contain anything that changes from frame
    // to frame, or it would be logged each time and the set would keep growing.
    if (_reported.insert(problem).second)
        Log::Warning(problem);
}

}  // namespace Engine
