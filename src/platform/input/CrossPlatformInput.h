#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace Engine {

// The input layer that on-screen controls and the first-person controller share: controls
// register named virtual axes and write into them; readers ask for an axis by name and get the
// virtual axis when one is registered, else the engine's own axis of that name.
class CrossPlatformInput {
  public:
    class VirtualAxis {
      public:
        // With matchWithInputManager the axis stands in for the engine axis of the same name.
        explicit VirtualAxis(std::string name, bool matchWithInputManager = true)
            : _name(std::move(name)), _matchWithInputManager(matchWithInputManager) {}

        const std::string& Name() const { return _name; }
        bool MatchWithInputManager() const { return _matchWithInputManager; }
        float GetValue() const { return _value; }
        void Update(float value) { _value = value; }

      private:
        std::string _name;
        bool _matchWithInputManager;
        float _value = 0;
    };

    // A second axis under a name already registered is an InvalidOperationException naming it;
    // the registered one stays.
    static void RegisterVirtualAxis(std::shared_ptr<VirtualAxis> axis);
    // The axes of one control, all or none: when a name is taken (or given twice) the error
    // names it and nothing is registered, so the control holds no axis of another's. Empty
    // entries are passed over, for a control that drives only some of its axes.
    static void RegisterVirtualAxes(std::initializer_list<std::shared_ptr<VirtualAxis>> axes);
    static void UnRegisterVirtualAxis(std::string_view name);
    // Unregisters the axis only while it is the one registered under its name: a control whose
    // registration was refused leaves the axis of that name, another control's, in place.
    static void UnRegisterVirtualAxis(const std::shared_ptr<VirtualAxis>& axis);
    static bool AxisExists(std::string_view name);
    // The registered virtual axis's value, else Input::GetAxis(name).
    static float GetAxis(std::string_view name);
};

}  // namespace Engine
