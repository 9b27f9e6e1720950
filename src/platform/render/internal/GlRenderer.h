#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/RenderSettings.h"
#include "platform/render/FrameImage.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/Matrix4.h"
#include "platform/render/internal/GlApi.h"
#include "platform/render/internal/GpuResourceCache.h"
#include "platform/render/internal/InstanceBuffer.h"
#include "platform/render/internal/LineDrawing.h"
#include "platform/render/internal/MaterialClasses.h"
#include "platform/render/internal/RendererIndex.h"
#include "platform/render/internal/SceneTextRenderer.h"
#include "platform/render/internal/ShaderPrograms.h"
#include "platform/render/internal/StaticBatches.h"
#include "platform/render/internal/StereoRenderer.h"

namespace Engine {

class Camera;
class Light;
class Material;
class MeshRenderer;
class TextMesh;

// Draws the loaded scenes with OpenGL 3.3 core, whatever made the context: every enabled camera
// in order of depth, opaque geometry grouped by program and material and front to back within,
// then blended geometry back to front, lit by the ambient light and the scene's lights, then the
// scene's texts. Renderers that keep still are culled through a bounding-volume hierarchy; copies
// of one mesh with one material are drawn in one instanced draw; small still meshes sharing a
// material are joined into static batches; the shadow map is drawn again only when what it
// shows changed. The frame is drawn at
// the quality level's render scale and multisampling into offscreen targets, then scaled into a
// screen-sized output, which is what a capture reads and what a window presents. While frames go to
// the phone headset only the main camera is drawn, once for each eye at the eye texture size, and
// the eyes are put side by side into the output through the lenses. Needs its context current
// from construction to destruction.
class GlRenderer {
  public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    void RenderFrame(int screenWidth, int screenHeight);
    // Copies the output into `framebuffer` (0: the window's back buffer) of that size.
    void PresentTo(GLuint framebuffer, int width, int height) const;
    std::optional<FrameImage> ReadFrame() const;
    // The screen-sized output, for what is drawn over the frame (0 before the first frame).
    GLuint OutputFramebuffer() const { return _output.framebuffer; }
    const RenderStats& Stats() const { return _stats; }
    RenderTargetInfo Targets() const;

  private:
    struct Target {
        GLuint framebuffer = 0, color = 0, depth = 0;
        int width = 0, height = 0, samples = 0;
    };
    struct LightSet;
    struct DrawItem;
    // What the camera's lights ask of every program it draws with.
    struct Lighting {
        bool shadows = false;      // the first pixel light reads the shadow map
        bool pixelLights = false;  // any light is drawn per pixel
    };

    void OnQualityChanged(int level, bool applyExpensiveChanges);
    // The output at the screen's size; the scene target (and its resolve) at `width` x `height`.
    void EnsureTargets(int screenWidth, int screenHeight, int width, int height,
                       const QualityLevel& quality);
    // Whether the device can map depth to 0..1 (clip control), for the reversed floating-point
    // depth that keeps near and far planes of any ratio apart.
    static bool SupportsReversedDepth();
    Target MakeTarget(int width, int height, int samples, bool depth) const;
    static void Release(Target& target);
    void ReleaseTargets();
    void DrawCamera(const Camera& camera, const ViewPose& pose, bool clearColor,
                    const std::vector<Light*>& lights, const QualityLevel& quality);
    // The camera once per eye, each resolved into its eye texture, then both into the output.
    void DrawEyes(const Camera& camera, const std::vector<Light*>& lights,
                  const QualityLevel& quality);
    LightSet ChooseLights(const std::vector<Light*>& lights, bool vertexLit,
                          const QualityLevel& quality) const;
    // Draws the shadow casters into the shadow map; answers world to shadow-map texture space.
    // Draws it only when a caster, the light or the size changed since it was last drawn.
    Matrix4 DrawShadowMap(const Light& light, int size);
    // The frame's draws seen from a camera: culled, sorted, copies of a mesh gathered into
    // instanced draws, batch members into their batches' runs.
    void CollectDraws(const Frustum& frustum, Vector3 eyePosition, Lighting lighting);
    void AddDraws(const IndexedRenderer& entry, Vector3 eyePosition, Lighting lighting);
    // Whether the batch draws the entry: it keeps still and its material is still the batch's.
    bool DrawnByBatch(const IndexedRenderer& entry);
    void GatherInstances();
    // Adds the batch's runs of the given members (in member order) to the frame's runs.
    void AddRuns(const StaticBatches::Batch& batch, const std::vector<uint32_t>& members,
                 DrawItem& item);
    void Draw(const std::vector<DrawItem>& items, Vector3 eyePosition,
              const Matrix4& viewProjection, const LightSet& lights, const Matrix4& shadowMatrix,
              const QualityLevel& quality);
    void DrawGeometry(const Program& program, const DrawItem& item, bool counted);
    void ApplyMaterial(const Program& program, const DrawItem& item, const QualityLevel& quality);

    ShaderPrograms _programs;
    GpuResourceCache _cache;
    // Drawn into, multisampled when the level asks for it; the output itself when it is
    // neither multisampled nor scaled.
    Target _scene;
    Target _resolve;              // the scene without its samples, when it is scaled to the screen
    Target _output;               // screen-sized
    bool _reversedDepth = false;  // decided once the context is current
    bool _rebuildRequested = false;
    bool _hasFrame = false;
    bool _reportedError = false;
    GLuint _shadowMap = 0, _shadowFramebuffer = 0;
    int _shadowMapSize = 0;
    bool _shadowInUse = false;      // this frame reads the shadow map
    bool _shadowDrawnNow = false;   // and drew it
    Ref<const Light> _shadowLight;  // what the map shows: the light at its pose...
    uint64_t _shadowLightVersion = 0;
    uint64_t _shadowChanges = 0;  // ...and the renderers as they were at this count
    Matrix4 _shadowMatrix;
    RenderStats _stats;
    RendererIndex _index;
    MaterialClasses _materialClasses;
    StaticBatches _batches;
    InstanceBuffer _instances;
    // The frame's draws and what they read, kept with their storage.
    std::vector<uint32_t> _visible;
    std::vector<std::vector<uint32_t>> _visibleMembers;  // of each batch
    std::vector<DrawItem> _opaque, _blended, _gathered;
    std::vector<GLsizei> _runCounts;
    std::vector<const void*> _runOffsets;
    std::unique_ptr<StereoRenderer> _stereo;        // made with the first frame for the headset
    std::unique_ptr<SceneTextRenderer> _sceneText;  // made with the first frame with texts
    LineDrawing _lines;
    // The frame's cameras, renderers, lights and texts, kept with their storage.
    std::vector<Camera*> _cameras;
    std::vector<MeshRenderer*> _renderers;
    std::vector<Light*> _lights;
    std::vector<const TextMesh*> _texts;
    bool _stereoFrame = false;  // the last frame went to the headset
};

}  // namespace Engine
