#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"
#include "platform/ui/AnimatorController.h"

namespace Engine {

class SceneObject;

// Plays an animation state machine on its object and the objects under it: every frame the
// current state's clip moves on by the frame's time (scaled time unless unscaledTime), the first
// transition of that state (or of any state) whose conditions hold is taken, and the animated
// values are written, cross-faded over the transition's duration.
//
// The controller is named by the "controller" field, a path in the packaged data folder
// ("animations/Menu.json"), read the first time the animator is used; or set in code. A file
// that cannot be read or parsed is logged with its name and the place of the fault, and the
// animator then stays still.
//
// Outside a transition only the properties the current state animates are written, so code may
// set the others. During a cross-fade a property that one of the two states does not animate
// holds the value it had when the transition began; an active flag is on while either state
// has it on, so that what fades in shows at once and what fades out stays until the end.
class Animator : public Behaviour {
  public:
    // Replaces the controller and starts its default state with its parameters' defaults. A
    // controller that does not validate is a FormatException.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const std::string& ControllerPath() const { return _controllerPath; }
    void SetControllerPath(std::string path);
    bool UnscaledTime() const { return _unscaledTime; }
    void SetUnscaledTime(bool unscaled) { _unscaledTime = unscaled; }

    // Parameters. A name the controller lacks, or one of another type, is logged once and
    // changes nothing; reading it answers false or 0.
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    // Set until a transition takes it.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);

    // Empty while no controller plays.
    std::string CurrentStateName() const;
    bool IsInTransition() const { return _next.has_value(); }
    // The state a transition leads to; empty outside one.
    std::string NextStateName() const;
    // How much of the current state's clip has played: 1 = once through.
    float CurrentStateNormalizedTime() const;

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    void Update() override;

  private:
    // One animated property of one object, shared by every clip that animates it.
    struct Binding {
        std::string path;
        AnimatedProperty property;
        Ref<SceneObject> target;
        AnimatedValue atTransitionStart{};
        bool reported = false;  // a missing target is logged once
    };
    struct Playing {
        size_t state = 0;
        float time = 0;  // clip seconds: frame time times the state's speed
    };

    // Loads the named controller the first time it is needed; false while there is none.
    bool Ready();
    // Reads load too: which controller plays is fixed by the fields, not by who asks first.
    bool Ready() const { return const_cast<Animator*>(this)->Ready(); }
    // The parameter's index when it exists with one of the types; else logged once.
    std::optional<size_t> Parameter(std::string_view name,
                                    std::initializer_list<AnimatorParameterType> types) const;
    void SetValue(std::string_view name, float value,
                  std::initializer_list<AnimatorParameterType> types);
    float Value(std::string_view name, std::initializer_list<AnimatorParameterType> types) const;
    void Play(std::shared_ptr<const AnimatorController> controller);
    bool Holds(const AnimatorCondition& condition) const;
    // Starts the first transition that may be taken; false when none may.
    bool TakeTransition();
    void Apply();

    // The binding's object, found again when it was destroyed; null (logged once) when missing.
    SceneObject* Resolve(Binding& binding);
    std::optional<AnimatedValue> Read(Binding& binding);
    void Write(Binding& binding, const AnimatedValue& value);
    // The value the state gives the binding now, when it animates it.
    std::optional<AnimatedValue> Sample(const Playing& playing, size_t binding) const;
    // The object lacks the component the property lives on.
    void ReportNoPart(const Binding& binding) const;
    // Logs the problem the first time it occurs.
    void Report(const std::string& problem) const;

    std::string _controllerPath;
    bool _unscaledTime = false;

    std::shared_ptr<const AnimatorController> _controller;
    bool _loadTried = false;
    // Problems logged once each (a missing parameter is asked for every frame, say).
    mutable std::set<std::string, std::less<>> _reported;

    std::vector<float> _values;  // per parameter of the controller
    std::vector<Binding> _bindings;
    // Per state, per curve of its clip: the binding it drives.
    std::vector<std::vector<size_t>> _curveBindings;
    Playing _current;
    std::optional<Playing> _next;
    float _transitionElapsed = 0;
    float _transitionDuration = 0;
};

}  // namespace Engine
