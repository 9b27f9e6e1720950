#pragma once

namespace Engine {

// The empty base of every event's argument record.
class EventArgs {
  public:
    virtual ~EventArgs() = default;
    static const EventArgs& Empty() {
        static const EventArgs empty;
        return empty;
    }
};

}  // namespace Engine
