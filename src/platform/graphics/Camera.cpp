/*
 * Finds the main camera, settles which rendering path is drawn, and hands the stored fields of
 * cameras and lights to a FieldVisitor. Plain fields go to the visitor by address and enumerations
 * as a pair of read and write functions, so either way it works on the component's own members.
 */
#include "platform/graphics/Camera.h"

#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"

namespace Engine {
namespace {

// Enumerations go through their integer codes, which bundles store.
template <class E>
PropertyAccess EnumProperty(E& field) {
    // Both functions hold the field by reference, so they must not be used after the component is
    // gone. The write expects a value that holds an int.
    return {[&field] { return FieldValue(static_cast<int>(field)); },
            [&field](const FieldValue& value) { field = static_cast<E>(std::get<int>(value)); }};
}

}  // namespace

Camera* Camera::Main() {
    for (Camera* camera : SceneManager::FindObjectsOfType<Camera>()) {
        // With several tagged cameras the first in the search's order wins; depth plays no part.
        if (camera->IsActiveAndEnabled() && camera->Owner()->Tag() == "MainCamera")
            return camera;
    }
    return nullptr;
}

RenderingPath Camera::ActualRenderingPath() const {
    // The request itself stays in _renderingPath, so GetRenderingPath() still returns a deferred
    // path that is drawn forward.
    return _renderingPath == RenderingPath::VertexLit ? RenderingPath::VertexLit
                                                      : RenderingPath::Forward;
}

int Camera::PixelWidth() const {
    return Screen::Width();
}
int Camera::PixelHeight() const {
    return Screen::Height();
}

void Camera::VisitOwnFields(FieldVisitor& visitor) {
    visitor.Property("renderingPath", EnumProperty(_renderingPath));
    visitor.Field("fieldOfView", &_fieldOfView);
    visitor.Field("orthographic", &_orthographic);
    visitor.Field("orthographicSize", &_orthographicSize);
    visitor.Field("nearClipPlane", &_near);
    visitor.Field("farClipPlane", &_far);
    visitor.Field("backgroundColor", &_background);
    visitor.Field("depth", &_depth);
}

void Light::VisitOwnFields(FieldVisitor& visitor) {
    // The code is the enumerator's position, so Spot goes out as 2; reordering LightType would
    // change what stored values mean.
    visitor.Property("type", EnumProperty(_type));
    visitor.Field("color", &_color);
    visitor.Field("intensity", &_intensity);
    visitor.Field("bounceIntensity", &_bounceIntensity);
    visitor.Property("shadows", EnumProperty(_shadows));
    visitor.Property("renderMode", EnumProperty(_renderMode));
    visitor.Field("range", &_range);
    visitor.Field("spotAngle", &_spotAngle);
}

}  // namespace Engine
