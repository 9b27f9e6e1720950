#pragma once

#include "platform/ui/HorizontalOrVerticalLayoutGroup.h"

namespace Engine {

// Its children in a column, the first at the top.
class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
  public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
    void VisitOwnFields(FieldVisitor& visitor) override { VisitGroupFields(visitor); }
};

}  // namespace Engine
