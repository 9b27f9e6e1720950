#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"
#include "platform/graphics/RenderingPath.h"

namespace Engine {

// A view into the scene. The graphics device renders every enabled camera, in order of depth.
class Camera final : public Behaviour {
  public:
    // The first enabled camera whose object is tagged "MainCamera", or null.
    static Camera* Main();

    // The path asked for; what is drawn is ActualRenderingPath().
    RenderingPath GetRenderingPath() const { return _renderingPath; }
    void SetRenderingPath(RenderingPath path) { _renderingPath = path; }
    // The deferred paths are drawn forward: the devices here have no deferred renderer.
    RenderingPath ActualRenderingPath() const;

    float FieldOfView() const { return _fieldOfView; }  // vertical, degrees
    void SetFieldOfView(float degrees) { _fieldOfView = degrees; }
    // An orthographic camera sees a box OrthographicSize() high (half its height) instead of a
    // field of view.
    bool Orthographic() const { return _orthographic; }
    void SetOrthographic(bool orthographic) { _orthographic = orthographic; }
    float OrthographicSize() const { return _orthographicSize; }
    void SetOrthographicSize(float size) { _orthographicSize = size; }
    // The size of what it renders into, in pixels: the screen's.
    int PixelWidth() const;
    int PixelHeight() const;
    float NearClipPlane() const { return _near; }
    void SetNearClipPlane(float distance) { _near = distance; }
    float FarClipPlane() const { return _far; }
    void SetFarClipPlane(float distance) { _far = distance; }
    Color BackgroundColor() const { return _background; }
    void SetBackgroundColor(Color color) { _background = color; }
    // How far apart the headset's two eye views are drawn: a person's eyes, unless the scene
    // asks for less (a small model seen from close by is viewed as by smaller eyes, which can
    // still fuse it).
    static constexpr float kEyeSeparation = 0.064f;
    float StereoSeparation() const { return _stereoSeparation; }
    void SetStereoSeparation(float distance) { _stereoSeparation = distance; }
    float Depth() const { return _depth; }
    void SetDepth(float depth) { _depth = depth; }

    void VisitOwnFields(FieldVisitor& visitor) override;

  private:
    RenderingPath _renderingPath = RenderingPath::Forward;
    float _fieldOfView = 60.0f;
    bool _orthographic = false;
    float _orthographicSize = 5.0f;
    float _near = 0.3f;
    float _far = 1000.0f;
    Color _background{0.19f, 0.30f, 0.47f, 1.0f};
    float _depth = 0.0f;
    float _stereoSeparation = kEyeSeparation;
};

enum class LightType { Directional, Point, Spot };
enum class LightShadows { None, Hard, Soft };

class Light final : public Behaviour {
  public:
    LightType Type() const { return _type; }
    void SetType(LightType type) { _type = type; }
    Color GetColor() const { return _color; }
    void SetColor(Color color) { _color = color; }
    float Intensity() const { return _intensity; }
    void SetIntensity(float intensity) { _intensity = intensity; }
    float BounceIntensity() const { return _bounceIntensity; }
    void SetBounceIntensity(float intensity) { _bounceIntensity = intensity; }
    LightShadows Shadows() const { return _shadows; }
    void SetShadows(LightShadows shadows) { _shadows = shadows; }
    LightRenderMode RenderMode() const { return _renderMode; }
    void SetRenderMode(LightRenderMode mode) { _renderMode = mode; }
    float Range() const { return _range; }
    void SetRange(float range) { _range = range; }
    float SpotAngle() const { return _spotAngle; }  // degrees
    void SetSpotAngle(float degrees) { _spotAngle = degrees; }

    void VisitOwnFields(FieldVisitor& visitor) override;

  private:
    LightType _type = LightType::Directional;
    Color _color = Color::White();
    float _intensity = 1.0f;
    float _bounceIntensity = 1.0f;
    LightShadows _shadows = LightShadows::None;
    LightRenderMode _renderMode = LightRenderMode::Auto;
    float _range = 10.0f;
    float _spotAngle = 30.0f;
};

}  // namespace Engine
