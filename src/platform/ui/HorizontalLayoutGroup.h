#pragma once

#include "platform/ui/HorizontalOrVerticalLayoutGroup.h"

namespace Engine {

// Its children in a row, the first at the left.
class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
  public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
    void VisitOwnFields(FieldVisitor& visitor) override { VisitGroupFields(visitor); }
};

}  // namespace Engine
