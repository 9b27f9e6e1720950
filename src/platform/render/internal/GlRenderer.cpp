/*
 * Draws the scene's cameras into offscreen targets and hands out the result. RenderFrame fits the
 * targets, gathers cameras, renderers, lights and texts, and updates the index before the batches
 * built on it. For each camera or eye, DrawCamera chooses lights, refreshes the shadow map if
 * needed, culls, sorts and draws opaque items, then blended ones, texts and lines. The shadow pass
 * and CollectDraws fill the same item, instance and run lists, so the shadow map has to be
 * finished before the camera's draws are collected. PresentTo and ReadFrame take the finished
 * frame from _output.
 */
#include "platform/render/internal/GlRenderer.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Material.h"
#include "platform/graphics/Renderer.h"
#include "platform/render/CameraProjection.h"

namespace Engine {
namespace {

float FloatOr(const Material& material, std::string_view name, float fallback) {
    auto found = material.Floats().find(name);
    return found == material.Floats().end() ? fallback : found->second;
}

Color ColorOr(const Material& material, std::string_view name, Color fallback) {
    auto found = material.Colors().find(name);
    return found == material.Colors().end() ? fallback : found->second;
}

void SetColor3(GLint location, Color color) {
    glUniform3f(location, color.r, color.g, color.b);
}

const float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Picks the program features a draw needs. A map counts when the shader reads it and the material
// has it, so a material without one gets a program that does not sample it. Bump mapping also
// needs the mesh's own tangents, since the constant tangent set in the constructor would not
// follow the surface.
ProgramVariant VariantOf(const Material& material, bool hasTangents, bool shadows,
                         bool pixelLights) {
    const Shader::Description& d = material.GetShader()->Describe();
    const BlendMode blend = material.Blend();
    ProgramVariant variant;
    variant.model = d.model;
    variant.color = d.readsColor;
    variant.texture = d.readsTexture && material.GetTexture("_MainTex");
    variant.bump = d.readsBump && material.GetTexture("_BumpMap") && hasTangents;
    variant.alphaTest = blend == BlendMode::CutOut;
    variant.premultiply = blend == BlendMode::Transparent;
    variant.shadows = shadows;
    variant.pixelLights = pixelLights;
    const bool physicallyBased =
        d.model == ShadingModel::StandardMetallic || d.model == ShadingModel::StandardSpecular;
    if (physicallyBased) {
        variant.metallicGlossMap =
            d.model == ShadingModel::StandardMetallic && material.GetTexture("_MetallicGlossMap");
        variant.occlusion = material.GetTexture("_OcclusionMap") != nullptr;
        const Color glow = ColorOr(material, "_EmissionColor", Color::Black());
        // One channel above zero is enough: (0, 0.2, 0) turns emission on, while black, also the
        // fallback, leaves it out of the program.
        variant.emission = glow.r > 0 || glow.g > 0 || glow.b > 0;
    }
    return variant;
}

bool IsBlended(BlendMode blend) {
    return blend == BlendMode::Fade || blend == BlendMode::Transparent;
}

// With an index buffer bound, OpenGL reads the pointer argument as a byte offset into that buffer.
// Index 300 becomes 300 * 4 = 1200.
const void* IndexOffset(GLsizei offset) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset) * sizeof(uint32_t));
}

bool HasGeometry(const MeshRenderer& renderer) {
    const MeshFilter* filter = renderer.GetComponent<MeshFilter>();
    return filter && filter->SharedMesh() && filter->SharedMesh()->VertexCount() > 0;
}

}  // namespace

// The lights in the layout of the shader's uniform arrays: light i takes floats 4i to 4i + 3 of
// all three lists. The first `pixel` lights are lit per pixel and the next `vertex` ones per
// vertex, and together they do not exceed kMaxLights.
struct GlRenderer::LightSet {
    std::vector<float> position, color, spot;  // four floats a light, pixel lights first
    int pixel = 0;
    int vertex = 0;
    const Light* shadowed = nullptr;  // the first pixel light, when it casts shadows
};

// One draw call: of one renderer, of copies of one mesh (instances > 1), or of runs of a
// static batch (runs > 0).
struct GlRenderer::DrawItem {
    const IndexedRenderer* entry;  // null for a batch or copies
    const GpuMesh* mesh;
    size_t subMesh;
    const Material* material;
    uint32_t materialClass;  // equal for materials of equal contents
    ProgramVariant variant;
    BlendMode blend;
    float distance;  // from the camera to the (nearest) renderer's box
    uint32_t instances = 1;
    // Where the item's copies start in _instances; they lie there one after another.
    size_t firstInstance = 0;
    // firstRun and runs select a stretch of _runCounts and _runOffsets, so an item is valid just
    // until those lists are cleared for the next pass.
    size_t firstRun = 0;
    size_t runs = 0;
    int members = 0;  // renderers a batch's runs draw
};

GlRenderer::GlRenderer() {
    // What an attribute a mesh lacks reads: up-facing normals, a tangent along x, uv 0.
    glVertexAttrib3f(1, 0, 1, 0);
    glVertexAttrib4f(2, 1, 0, 0, 1);
    glVertexAttrib2f(3, 0, 0);
    // Front faces wind clockwise seen from the front, as in the left-handed world.
    glFrontFace(GL_CW);
    _reversedDepth = SupportsReversedDepth();
    QualitySettings::Changed() += Bind(this, &GlRenderer::OnQualityChanged);
}

// Needs the context current. OpenGL ignores the name 0 in these deletions, so objects that were
// never made need no check.
GlRenderer::~GlRenderer() {
    QualitySettings::Changed() -= Bind(this, &GlRenderer::OnQualityChanged);
    ReleaseTargets();
    glDeleteFramebuffers(1, &_shadowFramebuffer);
    glDeleteTextures(1, &_shadowMap);
}

// Just notes the request; the targets are rebuilt inside the next RenderFrame. The |= keeps an
// earlier request alive when a cheaper change follows before that frame.
void GlRenderer::OnQualityChanged(int, bool applyExpensiveChanges) {
    _rebuildRequested |= applyExpensiveChanges;
}

// Reversed depth relies on glClipControl, which is core from OpenGL 4.5 on and otherwise comes
// with the extension searched for here.
bool GlRenderer::SupportsReversedDepth() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major > 4 || (major == 4 && minor >= 5))
        return true;
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i) {
        const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (name && std::string_view(name) == "GL_ARB_clip_control")
            return true;
    }
    return false;
}

// Makes a framebuffer with a colour buffer and, on request, a depth buffer; 0 samples means
// single-sampled. The new framebuffer stays bound. An incomplete one is logged and still returned,
// so the caller gets a Target in either case.
GlRenderer::Target GlRenderer::MakeTarget(int width, int height, int samples, bool depth) const {
    Target t;
    t.width = width;
    t.height = height;
    glGenFramebuffers(1, &t.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glGenRenderbuffers(1, &t.color);
    glBindRenderbuffer(GL_RENDERBUFFER, t.color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    // The driver may round the count up; what it made is what the frame costs.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &t.samples);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    if (depth) {
        glGenRenderbuffers(1, &t.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
        // Asks for the count the colour buffer really got, not the one requested: a framebuffer
        // whose attachments differ in samples is incomplete. If 3 was rounded up to 4, depth is
        // asked for 4. Reversed depth takes the floating-point format, whose finest steps near 0
        // then fall on the far distance.
        glRenderbufferStorageMultisample(
            GL_RENDERBUFFER, t.samples,
            _reversedDepth ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("An offscreen render target is incomplete");
    return t;
}

void GlRenderer::Release(Target& target) {
    glDeleteFramebuffers(1, &target.framebuffer);
    glDeleteRenderbuffers(1, &target.color);
    glDeleteRenderbuffers(1, &target.depth);
    // Back to zero names, so releasing the same target again deletes nothing.
    target = {};
}

// Keeps the targets while both sizes stay the same and no rebuild was requested. A new
// antialiasing level alone therefore takes effect with the next size change or expensive quality
// change.
void GlRenderer::EnsureTargets(int screenWidth, int screenHeight, int width, int height,
                               const QualityLevel& quality) {
    if (_output.framebuffer && _output.width == screenWidth && _output.height == screenHeight &&
        _scene.width == width && _scene.height == height && !_rebuildRequested)
        return;
    ReleaseTargets();
    _rebuildRequested = false;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The level's wish is limited to what the context offers: 8 samples where the maximum is 4
    // become 4.
    const int samples = std::clamp(quality.antiAliasing, 0, static_cast<int>(maxSamples));
    const bool screenSized = width == screenWidth && height == screenHeight;
    if (samples == 0 && screenSized) {
        // Drawn straight into the output: no copy of the frame's pixels at its end.
        _output = MakeTarget(screenWidth, screenHeight, 0, true);
        // Both now name the same OpenGL objects. ReleaseTargets and the final copy in RenderFrame
        // recognise this by comparing the framebuffer names.
        _scene = _output;
    } else {
        _scene = MakeTarget(width, height, samples, true);
        // The frame is resolved on its own only on its way to a screen of another size.
        if (_scene.samples > 0 && !screenSized)
            _resolve = MakeTarget(width, height, 0, false);
        _output = MakeTarget(screenWidth, screenHeight, 0, false);
    }
    // The new output has no defined contents yet, so ReadFrame returns nothing until a frame has
    // been drawn into it.
    _hasFrame = false;
}

// When the scene is drawn straight into the output, both hold the same names. Forgetting the
// scene's copy first leaves one owner, so the objects are deleted once.
void GlRenderer::ReleaseTargets() {
    if (_scene.framebuffer == _output.framebuffer)
        _scene = {};
    Release(_scene);
    Release(_resolve);
    Release(_output);
}

void GlRenderer::RenderFrame(int screenWidth, int screenHeight) {
    // A window may report a size of 0; at least one pixel keeps the storage valid and the aspect
    // ratio free of a division by zero.
    screenWidth = std::max(1, screenWidth);
    screenHeight = std::max(1, screenHeight);
    const QualityLevel& quality = QualitySettings::Current();
    // Without a main camera there is nothing for the headset, and the frame is drawn as usual.
    Camera* headset = StereoRenderer::Active() ? Camera::Main() : nullptr;
    _stereoFrame = headset != nullptr;
    // The eye texture scale stands in for the render scale while drawing for the headset.
    const auto [width, height] =
        headset
            ? StereoRenderer::EyeTextureSize(screenWidth, screenHeight)
            : std::pair{
                  std::max(1, static_cast<int>(std::lround(screenWidth * quality.renderScale))),
                  std::max(1, static_cast<int>(std::lround(screenHeight * quality.renderScale)))};
    EnsureTargets(screenWidth, screenHeight, width, height, quality);
    _stats = {};
    _shadowInUse = _shadowDrawnNow = false;

    // The frame's lists keep their storage: searching allocates nothing frame after frame.
    std::vector<Camera*>& cameras = _cameras;
    SceneManager::FindObjectsOfType(cameras);
    std::erase_if(cameras, [](const Camera* camera) { return !camera->IsActiveAndEnabled(); });
    // Lower depths are drawn first, so later cameras paint over them. The stable sort keeps
    // cameras of equal depth in the order they were found, which stops them from swapping between
    // frames.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->Depth() < b->Depth(); });
    std::vector<MeshRenderer*>& renderers = _renderers;
    SceneManager::FindObjectsOfType(renderers);
    std::erase_if(renderers, [](const MeshRenderer* renderer) {
        return !renderer->IsActiveAndEnabled() || !HasGeometry(*renderer);
    });
    // The order matters: the batches are built from the updated index, and there has to be one
    // member list for each batch before a pass sorts visible renderers into them.
    _index.Update(renderers);
    _batches.Update(_index, _materialClasses);
    _visibleMembers.resize(_batches.All().size());
    std::vector<Light*>& lights = _lights;
    SceneManager::FindObjectsOfType(lights);
    std::erase_if(lights, [](const Light* light) { return !light->IsActiveAndEnabled(); });
    SceneTextRenderer::Visible(_texts);
    if (!_texts.empty() && !_sceneText)
        _sceneText = std::make_unique<SceneTextRenderer>(FontAtlas::PackagedFontFile());

    // The first camera clears the frame itself; a second clear would be one more pass over
    // every pixel.
    if (!headset && cameras.empty()) {
        glBindFramebuffer(GL_FRAMEBUFFER, _scene.framebuffer);
        glViewport(0, 0, _scene.width, _scene.height);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (headset) {
        DrawEyes(*headset, lights, quality);
        _stats.cameras = 1;
    } else {
        for (size_t i = 0; i < cameras.size(); ++i) {
            const Transform& t = cameras[i]->GetTransform();
            // Just the first camera clears colour. The others clear depth alone and draw over the
            // picture so far.
            DrawCamera(*cameras[i], {t.Position(), t.Rotation()}, i == 0, lights, quality);
        }
        _stats.cameras = static_cast<int>(cameras.size());

        // Samples resolved at the frame's size, then scaled to the screen; at the screen's own
        // size resolved straight into the output, one pass over the pixels instead of two.
        const bool sameSize = _scene.width == _output.width && _scene.height == _output.height;
        // OpenGL cannot resolve samples and scale in one blit. Four samples at 960 by 540 for a
        // 1920 by 1080 screen are resolved at 960 by 540 first and then stretched; without
        // samples, or at the screen's size, a single blit does.
        const Target& drawn = _scene.samples > 0 && !sameSize ? _resolve : _scene;
        if (&drawn == &_resolve) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, _scene.framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _resolve.framebuffer);
            glBlitFramebuffer(0, 0, _scene.width, _scene.height, 0, 0, _resolve.width,
                              _resolve.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        // The names are equal when the scene was drawn straight into the output, and then there is
        // nothing to copy.
        if (drawn.framebuffer != _output.framebuffer) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, drawn.framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _output.framebuffer);
            glBlitFramebuffer(0, 0, drawn.width, drawn.height, 0, 0, _output.width, _output.height,
                              GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    _hasFrame = true;
    _stats.shadowMapReused = _shadowInUse && !_shadowDrawnNow;
    _stats.textureBytes = _cache.TextureBytes();
    _stats.meshBytes = _cache.MeshBytes() + _batches.Bytes();
    _cache.Sweep();
    // Nothing of the frame is held on to until the next one.
    cameras.clear();
    renderers.clear();
    lights.clear();
    _texts.clear();
    if (_sceneText)
        _sceneText->EndFrame();

    // The error is fetched in each frame, which also clears it, but logged once, so a lasting
    // error does not flood the log.
    if (GLenum error = glGetError(); error != GL_NO_ERROR && !_reportedError) {
        _reportedError = true;
        Log::Warning("OpenGL reported error " + std::to_string(error) + " while drawing a frame");
    }
}

// Splits the lights into per-pixel and per-vertex ones and packs them for the uniforms. With a
// pixelLightCount of 2, one ForcePixel light and automatic lights of intensity 3, 1 and 2, one
// place is free: the light of 3 takes it, and those of 2 and 1 go per vertex. A vertex-lit camera
// puts all lights per vertex and so gets no shadow.
GlRenderer::LightSet GlRenderer::ChooseLights(const std::vector<Light*>& lights, bool vertexLit,
                                              const QualityLevel& quality) const {
    std::vector<const Light*> pixel, automatic, vertex;
    for (const Light* light : lights) {
        if (vertexLit || light->RenderMode() == LightRenderMode::ForceVertex)
            vertex.push_back(light);
        else if (light->RenderMode() == LightRenderMode::ForcePixel)
            pixel.push_back(light);
        else
            automatic.push_back(light);
    }
    // Automatic lights fill the level's pixel lights, brightest first; the rest go per vertex.
    std::stable_sort(automatic.begin(), automatic.end(), [](const Light* a, const Light* b) {
        return a->Intensity() > b->Intensity();
    });
    // ForcePixel lights may outnumber the level's count. The difference is held at 0 before the
    // cast, since a negative value would turn into a huge number of free places.
    const size_t free =
        static_cast<size_t>(std::max(0, quality.pixelLightCount - static_cast<int>(pixel.size())));
    for (size_t i = 0; i < automatic.size(); ++i)
        (i < free ? pixel : vertex).push_back(automatic[i]);

    LightSet set;
    // The shadow map serves the first directional light with shadows, drawn first per pixel.
    if (quality.shadows) {
        for (const Light* light : lights) {
            if (light->Type() != LightType::Directional || light->Shadows() == LightShadows::None)
                continue;
            auto found = std::find(pixel.begin(), pixel.end(), light);
            if (found != pixel.end()) {
                // Moves the light to the front without reordering the others, since the shader's
                // shadow belongs to the first pixel light. Done before the lists are cut to
                // kMaxLights, so the cut does not take it away.
                std::rotate(pixel.begin(), found, found + 1);
                set.shadowed = light;
            }
            // The search ends at the first directional light that casts shadows, even when it
            // ended up per vertex; the frame then has no shadow rather than one from a later
            // light.
            break;
        }
    }
    // Pixel lights have first claim on the kMaxLights places, and vertex lights get what is left.
    // The subtraction cannot wrap because the pixel list has just been cut to that limit.
    pixel.resize(std::min(pixel.size(), static_cast<size_t>(kMaxLights)));
    vertex.resize(std::min(vertex.size(), kMaxLights - pixel.size()));
    set.pixel = static_cast<int>(pixel.size());
    set.vertex = static_cast<int>(vertex.size());
    pixel.insert(pixel.end(), vertex.begin(), vertex.end());
    for (const Light* light : pixel) {
        const Transform& t = light->GetTransform();
        const Vector3 forward = t.Forward();
        // The fourth component tells the kinds apart: 0 marks a directional light, whose xyz is
        // the direction it shines in, and 1 marks a light with a position.
        const Vector3 p = light->Type() == LightType::Directional ? forward : t.Position();
        set.position.insert(set.position.end(),
                            {p.x, p.y, p.z, light->Type() == LightType::Directional ? 0.0f : 1.0f});
        const Color c = light->GetColor();
        const float i = light->Intensity();
        set.color.insert(set.color.end(), {c.r * i, c.g * i, c.b * i, light->Range()});
        // The angle spans the whole cone, so dividing by 360 rather than 180 both halves it and
        // turns degrees into radians: 60 degrees give cos(30°), about 0.866. The -2 of other
        // lights lies below any cosine, so no direction falls outside their cone.
        const float cone = light->Type() == LightType::Spot
                               ? std::cos(light->SpotAngle() * 3.14159265f / 360.0f)
                               : -2.0f;
        set.spot.insert(set.spot.end(), {forward.x, forward.y, forward.z, cone});
    }
    return set;
}

// Returns the matrix from world space to shadow texture space, redrawing the map only if its size,
// the light, the light's transform or the index's change count differs from the last drawing. A
// second camera or eye in the same frame with the same shadowed light therefore reuses the map.
// After a redraw the shadow framebuffer and its viewport stay set, and the caller has to restore
// its own.
Matrix4 GlRenderer::DrawShadowMap(const Light& light, int size) {
    // Set before the early return, because a reused map is also in use: the statistics and
    // Targets() depend on it.
    _shadowInUse = true;
    const uint64_t lightVersion = light.GetTransform().WorldVersion();
    if (_shadowMapSize == size && _shadowLight.Get() == &light &&
        _shadowLightVersion == lightVersion && _shadowChanges == _index.Changes())
        return _shadowMatrix;
    if (_shadowMapSize != size) {
        glDeleteFramebuffers(1, &_shadowFramebuffer);
        glDeleteTextures(1, &_shadowMap);
        glGenTextures(1, &_shadowMap);
        glBindTexture(GL_TEXTURE_2D, _shadowMap);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Makes the texture answer lookups with the result of a comparison instead of the depth
        // itself: lit where the reference depth is less than or equal to the stored one. Linear
        // filtering then smooths these results.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &_shadowFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, _shadowFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _shadowMap, 0);
        // There is no colour attachment, so drawing and reading colour are switched off for this
        // framebuffer.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        _shadowMapSize = size;
    }
    _shadowDrawnNow = true;
    _shadowLight = &light;
    _shadowLightVersion = lightVersion;
    _shadowChanges = _index.Changes();
    // An orthographic view along the light that holds every renderer's box.
    const Bounds box = _index.AllBounds();
    const Matrix4 view = Matrix4::View(box.center, light.GetTransform().Rotation());
    Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    // The three bits of the number choose between minimum and maximum on each axis: corner 5,
    // binary 101, is maximum x, minimum y, maximum z. All eight are needed because the light's
    // view rotates the box.
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 c{corner & 1 ? box.Max().x : box.Min().x,
                        corner & 2 ? box.Max().y : box.Min().y,
                        corner & 4 ? box.Max().z : box.Min().z};
        const Vector4 e = view * Vector4{c.x, c.y, c.z, 1};
        lo = {std::min(lo.x, e.x), std::min(lo.y, e.y), std::min(lo.z, e.z)};
        hi = {std::max(hi.x, e.x), std::max(hi.y, e.y), std::max(hi.z, e.z)};
    }
    // A margin of about one percent of the diagonal, so that nothing on the box's border is
    // clipped. The constant part keeps the volume from collapsing for a flat or single-point
    // scene. A diagonal of 100 gives 1.01.
    const float pad = 0.01f + 0.01f * (hi - lo).Magnitude();
    // The view looks along negative z, so near and far are the negated z limits in swapped order.
    // Seen from the box's centre, z from -20 to 20 gives a near plane of -20 - pad, which an
    // orthographic projection allows.
    const Matrix4 projection = Matrix4::Orthographic(lo.x - pad, hi.x + pad, lo.y - pad, hi.y + pad,
                                                     -hi.z - pad, -lo.z + pad);
    const Matrix4 lightViewProjection = projection * view;

    glBindFramebuffer(GL_FRAMEBUFFER, _shadowFramebuffer);
    glViewport(0, 0, size, size);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // Pushes the stored depths slightly away from the light, more on steep surfaces, so that lit
    // surfaces do not shadow themselves through rounding.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);

    // The casters as the cameras draw them: batches' runs, copies of a mesh instanced, the rest
    // one by one; every sub-mesh, whatever its material.
    _opaque.clear();
    _instances.Clear();
    _runCounts.clear();
    _runOffsets.clear();
    std::span<const IndexedRenderer> entries = _index.Entries();
    for (size_t b = 0; b < _batches.All().size(); ++b)
        _visibleMembers[b].clear();
    for (const IndexedRenderer& entry : entries) {
        if (!entry.castShadows)
            continue;
        // Materials play no part in depth, so unlike DrawnByBatch this does not compare them. A
        // moving member no longer matches the joined geometry and is drawn by itself.
        if (entry.batch >= 0 && !entry.moving) {
            _visibleMembers[static_cast<size_t>(entry.batch)].push_back(entry.batchMember);
            continue;
        }
        const GpuMesh& mesh = _cache.Get(entry.mesh);
        // Material, class and variant are the same placeholders for all casters, so
        // GatherInstances groups them by mesh and sub-mesh alone.
        for (size_t s = 0; s < mesh.subMeshes.size(); ++s)
            if (mesh.subMeshes[s].count > 0)
                _opaque.push_back({&entry, &mesh, s, nullptr, 0, {}, BlendMode::Opaque, 0});
    }
    for (size_t b = 0; b < _batches.All().size(); ++b) {
        if (_visibleMembers[b].empty())
            continue;
        const StaticBatches::Batch& batch = _batches.All()[b];
        DrawItem& item = _opaque.emplace_back(
            DrawItem{nullptr, &batch.gpu, 0, nullptr, 0, {}, BlendMode::Opaque, 0});
        AddRuns(batch, _visibleMembers[b], item);
    }
    GatherInstances();
    // The copies' matrices have to reach the buffer after gathering and before the first instanced
    // draw.
    _instances.Upload();
    const Program& single = _programs.Depth(false);
    const Program& instanced = _programs.Depth(true);
    GLuint current = 0;
    for (const DrawItem& item : _opaque) {
        const Program& program = item.variant.instanced ? instanced : single;
        if (program.id != current) {
            current = program.id;
            glUseProgram(program.id);
            glUniformMatrix4fv(program.viewProjection, 1, GL_FALSE, lightViewProjection.m.data());
        }
        DrawGeometry(program, item, false);
        ++_stats.shadowDrawCalls;
    }
    glBindVertexArray(0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    // Clip space to texture space: [-1, 1] to [0, 1] on every axis.
    Matrix4 bias;
    for (int i = 0; i < 3; ++i) {
        bias.At(i, i) = 0.5f;
        bias.At(i, 3) = 0.5f;
    }
    _shadowMatrix = bias * lightViewProjection;
    return _shadowMatrix;
}

// Draws both eyes in turn into the one scene target, copying each out before the next overwrites
// it. The blit keeps the size, so it also resolves samples, and _resolve is not needed. Both eyes
// clear colour, since each is a picture of its own.
void GlRenderer::DrawEyes(const Camera& camera, const std::vector<Light*>& lights,
                          const QualityLevel& quality) {
    if (!_stereo)
        _stereo = std::make_unique<StereoRenderer>();
    _stereo->EnsureEyeTextures(_scene.width, _scene.height);
    const std::array<ViewPose, 2> poses = StereoRenderer::EyePoses(camera);
    for (size_t eye = 0; eye < poses.size(); ++eye) {
        DrawCamera(camera, poses[eye], true, lights, quality);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _scene.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _stereo->EyeFramebuffer(eye));
        glBlitFramebuffer(0, 0, _scene.width, _scene.height, 0, 0, _scene.width, _scene.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    _stereo->Compose(_output.framebuffer, _output.width, _output.height);
}

// Draws one view into the scene target. The pose is passed separately from the camera so that each
// eye can have its own, while projection, background and rendering path come from the camera. The
// light counts in the statistics are those of the last view drawn.
void GlRenderer::DrawCamera(const Camera& camera, const ViewPose& pose, bool clearColor,
                            const std::vector<Light*>& lights, const QualityLevel& quality) {
    const Matrix4 view = Matrix4::View(pose.position, pose.rotation);
    const float aspect = static_cast<float>(_scene.width) / static_cast<float>(_scene.height);
    const Matrix4 viewProjection = CameraProjection(camera, aspect, _reversedDepth) * view;
    const bool vertexLit = camera.ActualRenderingPath() == RenderingPath::VertexLit;
    const LightSet lightSet = ChooseLights(lights, vertexLit, quality);
    _stats.pixelLights = lightSet.pixel;
    _stats.vertexLights = lightSet.vertex;

    Matrix4 shadowMatrix;
    // Without renderers there is no box to fit the light's view around, so the shadow pass is left
    // out.
    const bool shadows = lightSet.shadowed && !_index.Entries().empty();
    if (shadows)
        shadowMatrix = DrawShadowMap(*lightSet.shadowed, std::max(16, quality.shadowResolution));

    // Bound only now because the shadow pass may have left its own framebuffer and viewport set.
    glBindFramebuffer(GL_FRAMEBUFFER, _scene.framebuffer);
    glViewport(0, 0, _scene.width, _scene.height);
    const Color background = camera.BackgroundColor();
    glClearColor(background.r, background.g, background.b, background.a);
    // glClear obeys the depth mask, so writing has to be on for the depth buffer to be cleared.
    glDepthMask(GL_TRUE);
    // The far end lies at 0 here: depth is cleared to 0, and the test below passes for greater or
    // equal values. The zero-to-one clip range avoids the shift from [-1, 1], which would lose the
    // precision gained near 0.
    if (_reversedDepth) {
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        glClearDepth(0);
    }
    glClear(GL_DEPTH_BUFFER_BIT | (clearColor ? GL_COLOR_BUFFER_BIT : 0));

    CollectDraws(Frustum(viewProjection), pose.position, {shadows, lightSet.pixel > 0});

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(_reversedDepth ? GL_GEQUAL : GL_LEQUAL);
    glDisable(GL_CULL_FACE);  // meshes from bundles and code wind either way
    glDisable(GL_BLEND);
    Draw(_opaque, pose.position, viewProjection, lightSet, shadowMatrix, quality);
    glEnable(GL_BLEND);
    // Blended surfaces are tested against the opaque depth but do not write theirs, so one does
    // not hide another behind it. Writing is switched on again for what follows.
    glDepthMask(GL_FALSE);
    Draw(_blended, pose.position, viewProjection, lightSet, shadowMatrix, quality);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // _sceneText needs no check: RenderFrame creates it as soon as there are texts to draw.
    if (!_texts.empty())
        _sceneText->Draw(_texts, viewProjection);
    _lines.Draw(viewProjection, pose.position);
    if (_reversedDepth) {
        // The shadow pass and the overlays keep the usual depth range.
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        glClearDepth(1);
        glDepthFunc(GL_LEQUAL);
    }
}

// Fills the opaque and blended lists for one view. Visible renderers are handed either to their
// batch's member list or to AddDraws; then each batch with visible members becomes one item,
// copies are gathered, and both lists are sorted. The renderer counts add up over all cameras or
// eyes of the frame.
void GlRenderer::CollectDraws(const Frustum& frustum, Vector3 eyePosition, Lighting lighting) {
    _visible.clear();
    _opaque.clear();
    _blended.clear();
    _instances.Clear();
    _runCounts.clear();
    _runOffsets.clear();
    for (std::vector<uint32_t>& members : _visibleMembers)
        members.clear();
    _stats.culledRenderers +=
        static_cast<int>(_index.Query(frustum, [&](uint32_t entry) { _visible.push_back(entry); }));
    _stats.visibleRenderers += static_cast<int>(_visible.size());
    // In scene order, as blended draws at equal distances were always drawn.
    std::sort(_visible.begin(), _visible.end());
    std::span<const IndexedRenderer> entries = _index.Entries();
    for (uint32_t e : _visible) {
        const IndexedRenderer& entry = entries[e];
        if (DrawnByBatch(entry))
            _visibleMembers[static_cast<size_t>(entry.batch)].push_back(entry.batchMember);
        else
            AddDraws(entry, eyePosition, lighting);
    }
    for (size_t b = 0; b < _visibleMembers.size(); ++b) {
        std::vector<uint32_t>& members = _visibleMembers[b];
        if (members.empty())
            continue;
        // In ascending order, members that adjoin in the batch's index buffer follow each other,
        // and AddRuns can merge them into longer runs.
        std::sort(members.begin(), members.end());
        const StaticBatches::Batch& batch = _batches.All()[b];
        float nearest = 1e30f;
        for (uint32_t m : members)
            nearest = std::min(
                nearest,
                Vector3::Distance(entries[batch.members[m].entry].bounds.center, eyePosition));
        DrawItem& item = _opaque.emplace_back(
            DrawItem{nullptr, &batch.gpu, 0, batch.material.get(), batch.materialClass,
                     VariantOf(*batch.material, batch.gpu.hasTangents, lighting.shadows,
                               lighting.pixelLights),
                     batch.material->Blend(), nearest});
        AddRuns(batch, members, item);
    }
    // Has to come before the sort below: gathering orders by mesh and changes the variant of
    // instanced items, and with it their program. Sorting afterwards is harmless to the instances,
    // as each item carries its own firstInstance.
    GatherInstances();
    // Opaque: by program, then material, then front to back, so that the depth test skips the
    // hidden pixels; blended: back to front.
    std::sort(_opaque.begin(), _opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.variant.Key() != b.variant.Key())
            return a.variant.Key() < b.variant.Key();
        if (a.materialClass != b.materialClass)
            return a.materialClass < b.materialClass;
        return a.distance < b.distance;
    });
    // Stable, so blended draws at equal distances keep the scene order set above and do not
    // flicker between frames. They are not gathered into instances, which would break the order
    // from back to front.
    std::stable_sort(_blended.begin(), _blended.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });
    _instances.Upload();
}

void GlRenderer::AddDraws(const IndexedRenderer& entry, Vector3 eyePosition, Lighting lighting) {
    const auto& materials = entry.renderer->SharedMaterials();
    if (materials.empty())
        return;
    const GpuMesh& mesh = _cache.Get(entry.mesh);
    const float distance = Vector3::Distance(entry.bounds.center, eyePosition);
    for (size_t s = 0; s < mesh.subMeshes.size(); ++s) {
        // Sub-meshes beyond the last material share it: four sub-meshes with two materials use
        // materials 0, 1, 1 and 1.
        const Material* material = materials[std::min(s, materials.size() - 1)].get();
        if (!material || !material->GetShader() || mesh.subMeshes[s].count == 0)
            continue;
        const BlendMode blend = material->Blend();
        (IsBlended(blend) ? _blended : _opaque)
            .push_back(
                {&entry, &mesh, s, material, _materialClasses.Of(*material),
                 VariantOf(*material, mesh.hasTangents, lighting.shadows, lighting.pixelLights),
                 blend, distance});
    }
}

// Checks that the batch still looks like this renderer. The first comparison fails when the
// renderer's material was changed or replaced since joining. The second fails when the batch's own
// material was edited, as the joined draw would then show the edit on renderers that do not share
// it. Either way the renderer is drawn by itself.
bool GlRenderer::DrawnByBatch(const IndexedRenderer& entry) {
    if (entry.batch < 0 || entry.moving)
        return false;
    const StaticBatches::Batch& batch = _batches.All()[static_cast<size_t>(entry.batch)];
    return _materialClasses.Of(*entry.firstMaterial) == batch.materialClass &&
           _materialClasses.Of(*batch.material) == batch.materialClass;
}

void GlRenderer::GatherInstances() {
    // Copies of one sub-mesh with one material (and program), nearest first, become one draw.
    auto same = [](const DrawItem& a, const DrawItem& b) {
        return a.variant.Key() == b.variant.Key() && a.materialClass == b.materialClass &&
               a.mesh == b.mesh && a.subMesh == b.subMesh;
    };
    // Brings equal items next to each other so that one pass finds the groups. Distance comes
    // last, so the first item of a group is the nearest and its distance stands for the whole
    // group.
    std::sort(_opaque.begin(), _opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.variant.Key() != b.variant.Key())
            return a.variant.Key() < b.variant.Key();
        if (a.materialClass != b.materialClass)
            return a.materialClass < b.materialClass;
        if (a.mesh != b.mesh)
            return a.mesh < b.mesh;
        if (a.subMesh != b.subMesh)
            return a.subMesh < b.subMesh;
        return a.distance < b.distance;
    });
    _gathered.clear();
    for (size_t i = 0; i < _opaque.size();) {
        size_t end = i + 1;
        // Batches have no entry and stay single. A run of three equal items followed by a
        // different one becomes one draw of three copies and one plain draw.
        if (_opaque[i].entry)
            while (end < _opaque.size() && _opaque[end].entry && same(_opaque[i], _opaque[end]))
                ++end;
        DrawItem item = _opaque[i];
        if (end - i > 1) {
            item.entry = nullptr;
            // This changes the variant's key, so the item gets a program that takes its matrices
            // from the instance buffer instead of uniforms.
            item.variant.instanced = true;
            item.instances = static_cast<uint32_t>(end - i);
            item.firstInstance = _instances.Count();
            for (size_t k = i; k < end; ++k)
                _instances.Add(_opaque[k].entry->model, _opaque[k].entry->normalMatrix);
        }
        _gathered.push_back(item);
        i = end;
    }
    // Swapping instead of copying lets both lists keep their storage for the next pass.
    std::swap(_opaque, _gathered);
}

// Turns a batch's visible members into as few index ranges as their order allows. Members at
// offsets 0, 36 and 108 with counts 36, 36 and 12 give two runs, 72 indices from 0 and 12 from
// 108, while `members` stays 3.
void GlRenderer::AddRuns(const StaticBatches::Batch& batch, const std::vector<uint32_t>& members,
                         DrawItem& item) {
    item.firstRun = _runCounts.size();
    // No offset equals -1, so the item's first member starts a run of its own and is not joined to
    // the run of the item before.
    GLsizei runEnd = -1;
    for (uint32_t m : members) {
        const StaticBatches::Member& member = batch.members[m];
        if (member.offset == runEnd) {
            _runCounts.back() += member.count;
        } else {
            _runCounts.push_back(member.count);
            _runOffsets.push_back(IndexOffset(member.offset));
        }
        runEnd = member.offset + member.count;
    }
    item.runs = _runCounts.size() - item.firstRun;
    item.members = static_cast<int>(members.size());
}

// Draws the items in the given order and sets state just where it differs from the item before,
// which is why CollectDraws sorts opaque items by program and material. Depth and blend switches
// are the caller's task; the blend function is set here for each blended item that needs another
// one.
void GlRenderer::Draw(const std::vector<DrawItem>& items, Vector3 eyePosition,
                      const Matrix4& viewProjection, const LightSet& lights,
                      const Matrix4& shadowMatrix, const QualityLevel& quality) {
    GLuint current = 0;
    std::optional<uint32_t> currentMaterial;
    GLenum currentSource = GL_NONE;
    const bool flat = RenderSettings::GetAmbientMode() == AmbientMode::Flat;
    for (const DrawItem& item : items) {
        const Program& program = _programs.Get(item.variant);
        if (program.id != current) {
            current = program.id;
            // Uniform values belong to a program, so after a switch the material has to be applied
            // again even if its class is the same.
            currentMaterial.reset();
            glUseProgram(program.id);
            glUniformMatrix4fv(program.viewProjection, 1, GL_FALSE, viewProjection.m.data());
            glUniformMatrix4fv(program.shadowMatrix, 1, GL_FALSE, shadowMatrix.m.data());
            glUniform3f(program.cameraPosition, eyePosition.x, eyePosition.y, eyePosition.z);
            const Color sky = RenderSettings::AmbientSkyColor();
            SetColor3(program.ambientSky, sky);
            // Flat ambient light gives sky, equator and ground one colour, so the shader needs no
            // separate mode for it.
            SetColor3(program.ambientEquator, flat ? sky : RenderSettings::AmbientEquatorColor());
            SetColor3(program.ambientGround, flat ? sky : RenderSettings::AmbientGroundColor());
            glUniform1i(program.pixelLightCount, lights.pixel);
            glUniform1i(program.vertexLightCount, lights.vertex);
            const GLsizei count = lights.pixel + lights.vertex;
            if (count > 0) {
                glUniform4fv(program.lightPosition, count, lights.position.data());
                glUniform4fv(program.lightColor, count, lights.color.data());
                glUniform4fv(program.lightSpot, count, lights.spot.data());
            }
            if (item.variant.shadows) {
                glActiveTexture(GL_TEXTURE0 + kShadowMapUnit);
                glBindTexture(GL_TEXTURE_2D, _shadowMap);
                // `shadowed` is not null here: DrawCamera turns the variant's shadows on only when
                // the light set has such a light.
                glUniform1f(program.shadowSoft,
                            lights.shadowed->Shadows() == LightShadows::Soft ? 1.0f : 0.0f);
            }
        }
        // Equal materials set the same values: one setting serves them all.
        if (item.materialClass != currentMaterial) {
            currentMaterial = item.materialClass;
            ApplyMaterial(program, item, quality);
            ++_stats.materialBatches;
        }
        if (IsBlended(item.blend)) {
            // Transparent materials use the premultiply variant, whose colour already contains
            // alpha, so the source factor is one. Fade leaves the multiplication to the blending.
            const GLenum source = item.blend == BlendMode::Transparent ? GL_ONE : GL_SRC_ALPHA;
            if (source != currentSource) {
                currentSource = source;
                glBlendFunc(source, GL_ONE_MINUS_SRC_ALPHA);
            }
        }
        DrawGeometry(program, item, true);
    }
    glBindVertexArray(0);
}

// Issues one item's draw call in one of three ways: a batch's runs, instanced copies or a single
// renderer. The shadow pass passes `counted` as false, so its calls enter drawCalls but not the
// triangle, batch and instance figures.
void GlRenderer::DrawGeometry(const Program& program, const DrawItem& item, bool counted) {
    glBindVertexArray(item.mesh->vertexArray);
    const GpuMesh::Range& range = item.mesh->subMeshes[item.subMesh];
    int64_t triangles = 0;
    if (item.runs > 0) {
        // Joined in world space already.
        glUniformMatrix4fv(program.model, 1, GL_FALSE, Matrix4().m.data());
        glUniformMatrix3fv(program.normalMatrix, 1, GL_FALSE, kIdentity3);
        glMultiDrawElements(GL_TRIANGLES, &_runCounts[item.firstRun], GL_UNSIGNED_INT,
                            &_runOffsets[item.firstRun], static_cast<GLsizei>(item.runs));
        for (size_t r = item.firstRun; r < item.firstRun + item.runs; ++r)
            triangles += _runCounts[r] / 3;
        if (counted)
            _stats.batchedRenderers += item.members;
    } else if (item.instances > 1) {
        _instances.Bind(item.firstInstance);
        glDrawElementsInstanced(GL_TRIANGLES, range.count, GL_UNSIGNED_INT,
                                IndexOffset(range.offset), static_cast<GLsizei>(item.instances));
        InstanceBuffer::Unbind();
        // Indices come in threes: a mesh of 36 indices drawn 100 times makes 1200 triangles. The
        // 64-bit type keeps large products from overflowing.
        triangles = int64_t{range.count / 3} * item.instances;
        if (counted)
            ++_stats.instancedDraws;
    } else {
        glUniformMatrix4fv(program.model, 1, GL_FALSE, item.entry->model.m.data());
        glUniformMatrix3fv(program.normalMatrix, 1, GL_FALSE, item.entry->normalMatrix.data());
        glDrawElements(GL_TRIANGLES, range.count, GL_UNSIGNED_INT, IndexOffset(range.offset));
        triangles = range.count / 3;
    }
    ++_stats.drawCalls;
    if (counted)
        _stats.triangles += triangles;
}

// Sets the uniforms and textures of one material on the program in use, with a fallback for floats
// and colours the material does not hold. The default specular grey is darker, 0.2, for the
// specular setup than the 0.5 of the other models. The main and bump units are bound in all cases,
// so no texture of the previous material stays there.
void GlRenderer::ApplyMaterial(const Program& program, const DrawItem& item,
                               const QualityLevel& quality) {
    const Material& m = *item.material;
    const bool specularSetup = item.variant.model == ShadingModel::StandardSpecular;
    const Color color = m.GetColor("_Color");
    glUniform4f(program.color, color.r, color.g, color.b, color.a);
    glUniform1f(program.cutoff, FloatOr(m, "_Cutoff", 0.5f));
    glUniform1f(program.metallic, FloatOr(m, "_Metallic", 0.0f));
    glUniform1f(program.glossiness, FloatOr(m, "_Glossiness", 0.5f));
    const float grey = specularSetup ? 0.2f : 0.5f;
    SetColor3(program.specularColor, ColorOr(m, "_SpecColor", {grey, grey, grey, 1}));
    glUniform1f(program.shininess, FloatOr(m, "_Shininess", 0.078125f));
    glUniform1f(program.bumpScale, FloatOr(m, "_BumpScale", 1.0f));
    const Vector2 scale = m.GetTextureScale("_MainTex"), offset = m.GetTextureOffset("_MainTex");
    glUniform4f(program.mainTextureTransform, scale.x, scale.y, offset.x, offset.y);
    const float anisotropy = static_cast<float>(quality.anisotropicFiltering);
    glActiveTexture(GL_TEXTURE0 + kMainTextureUnit);
    if (item.variant.texture)
        _cache.Bind(m.GetTexture("_MainTex"), quality.masterTextureLimit, anisotropy);
    else
        _cache.BindWhite();
    glActiveTexture(GL_TEXTURE0 + kBumpMapUnit);
    if (item.variant.bump)
        _cache.Bind(m.GetTexture("_BumpMap"), quality.masterTextureLimit, anisotropy);
    else
        _cache.BindFlatNormal();
    // The surface maps: each one the variant reads, or white, which changes nothing.
    const struct {
        bool read;
        int unit;
        const char* name;
    } maps[] = {{item.variant.metallicGlossMap, kMetallicGlossMapUnit, "_MetallicGlossMap"},
                {item.variant.occlusion, kOcclusionMapUnit, "_OcclusionMap"},
                {item.variant.emission, kEmissionMapUnit, "_EmissionMap"}};
    for (const auto& map : maps) {
        if (!map.read)
            continue;
        glActiveTexture(GL_TEXTURE0 + map.unit);
        // Of these maps only emission can be missing here, because its flag comes from the colour
        // while the other two come from the textures. White then lets the emission colour through
        // unchanged.
        if (const auto texture = m.GetTexture(map.name))
            _cache.Bind(texture, quality.masterTextureLimit, anisotropy);
        else
            _cache.BindWhite();
    }
    glUniform1f(program.occlusionStrength, FloatOr(m, "_OcclusionStrength", 1.0f));
    SetColor3(program.emissionColor, ColorOr(m, "_EmissionColor", Color::Black()));
    glActiveTexture(GL_TEXTURE0);
}

// Stretches the finished frame over the given framebuffer, with linear filtering if the sizes
// differ. Before the first frame there is no output and the framebuffer is left untouched.
// Afterwards framebuffer 0 is bound.
void GlRenderer::PresentTo(GLuint framebuffer, int width, int height) const {
    if (!_output.framebuffer)
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _output.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glBlitFramebuffer(0, 0, _output.width, _output.height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Returns the output as RGBA rows from the top down, or nothing if no frame has been drawn since
// the targets were last made.
std::optional<FrameImage> GlRenderer::ReadFrame() const {
    if (!_hasFrame)
        return std::nullopt;
    FrameImage image;
    image.width = _output.width;
    image.height = _output.height;
    const size_t row = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> bottomUp(row * image.height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _output.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    image.rgba.resize(bottomUp.size());
    // OpenGL delivers the bottom row first, so the rows are turned over: in an image of height 3,
    // row 0 comes from row 2 of the buffer.
    for (int y = 0; y < image.height; ++y)
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(row * (image.height - 1 - y)),
                    row, image.rgba.begin() + static_cast<std::ptrdiff_t>(row * y));
    return image;
}

RenderTargetInfo GlRenderer::Targets() const {
    const QualityLevel& quality = QualitySettings::Current();
    RenderTargetInfo info;
    info.screenWidth = _output.width;
    info.screenHeight = _output.height;
    info.width = _scene.width;
    info.height = _scene.height;
    info.samples = _scene.samples;
    if (_stereoFrame) {
        info.eyeWidth = _scene.width;
        info.eyeHeight = _scene.height;
    }
    // The map outlives the frames that use it, so its size is reported as 0 when the last frame
    // drew without shadows.
    info.shadowMapSize = _shadowInUse ? _shadowMapSize : 0;
    info.textureLimit = quality.masterTextureLimit;
    // Reports the filtering that takes effect: a level asking for 16 where the maximum is 8 gives
    // 8, and a maximum of 0 gives 0.
    info.anisotropy =
        _cache.MaxAnisotropy() > 0
            ? std::min(static_cast<float>(quality.anisotropicFiltering), _cache.MaxAnisotropy())
            : 0.0f;
    return info;
}

}  // namespace Engine
