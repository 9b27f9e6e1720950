#pragma once

namespace Engine {

class RectTransform;
class SceneObject;

// A child's sizes as a layout group sees them: what its layout elements say, axis 0 the width
// and 1 the height (see ILayoutElement).
class LayoutUtility {
  public:
    static float MinSize(const RectTransform& rect, int axis);
    // Never less than the minimum.
    static float PreferredSize(const RectTransform& rect, int axis);
    static float FlexibleSize(const RectTransform& rect, int axis);
    // Whether an enabled layout element of the object asks the groups to leave it alone.
    static bool IgnoresLayout(const SceneObject& object);
};

}  // namespace Engine
