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

// The inverse transpose of rotation times scale: the rotation times the inverse scale.
std::array<float, 9> NormalMatrix(Quaternion rotation, Vector3 scale) {
    auto inverse = [](float s) { return s == 0 ? 0.0f : 1.0f / s; };
    const Vector3 columns[3] = {rotation * Vector3{inverse(scale.x), 0, 0},
                                rotation * Vector3{0, inverse(scale.y), 0},
                                rotation * Vector3{0, 0, inverse(scale.z)}};
    std::array<float, 9> m{};
    for (size_t c = 0; c < 3; ++c) {
        m[c * 3] = columns[c].x;
        m[c * 3 + 1] = columns[c].y;
        m[c * 3 + 2] = columns[c].z;
    }
    return m;
}

void SetColor3(GLint location, Color color) {
    glUniform3f(location, color.r, color.g, color.b);
}

Bounds BoundsOf(const std::vector<MeshRenderer*>& renderers) {
    Bounds all = renderers.front()->WorldBounds();
    for (const MeshRenderer* renderer : renderers)
        all.Encapsulate(renderer->WorldBounds());
    return all;
}

const std::shared_ptr<Mesh>* MeshOf(const MeshRenderer& renderer) {
    const MeshFilter* filter = renderer.GetComponent<MeshFilter>();
    if (!filter || !filter->SharedMesh() || filter->SharedMesh()->Vertices().empty())
        return nullptr;
    return &filter->SharedMesh();
}

}  // namespace

struct GlRenderer::LightSet {
    std::vector<float> position, color, spot;  // four floats a light, pixel lights first
    int pixel = 0;
    int vertex = 0;
    const Light* shadowed = nullptr;  // the first pixel light, when it casts shadows
};

struct GlRenderer::DrawItem {
    const MeshRenderer* renderer;
    const GpuMesh* mesh;
    size_t subMesh;
    const Material* material;
    ProgramVariant variant;
    BlendMode blend;
    float distance;  // from the camera to the renderer's box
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

GlRenderer::~GlRenderer() {
    QualitySettings::Changed() -= Bind(this, &GlRenderer::OnQualityChanged);
    Release(_scene);
    Release(_resolve);
    Release(_output);
    glDeleteFramebuffers(1, &_shadowFramebuffer);
    glDeleteTextures(1, &_shadowMap);
}

void GlRenderer::OnQualityChanged(int, bool applyExpensiveChanges) {
    _rebuildRequested |= applyExpensiveChanges;
}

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
    target = {};
}

void GlRenderer::EnsureTargets(int screenWidth, int screenHeight, int width, int height,
                               const QualityLevel& quality) {
    if (_output.framebuffer && _output.width == screenWidth && _output.height == screenHeight &&
        _scene.width == width && _scene.height == height && !_rebuildRequested)
        return;
    Release(_scene);
    Release(_resolve);
    Release(_output);
    _rebuildRequested = false;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const int samples = std::clamp(quality.antiAliasing, 0, static_cast<int>(maxSamples));
    _scene = MakeTarget(width, height, samples, true);
    if (_scene.samples > 0)
        _resolve = MakeTarget(width, height, 0, false);
    _output = MakeTarget(screenWidth, screenHeight, 0, false);
    _hasFrame = false;
}

void GlRenderer::RenderFrame(int screenWidth, int screenHeight) {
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
    _shadowDrawn = false;

    // The frame's lists keep their storage: searching allocates nothing frame after frame.
    std::vector<Camera*>& cameras = _cameras;
    SceneManager::FindObjectsOfType(cameras);
    std::erase_if(cameras, [](const Camera* camera) { return !camera->IsActiveAndEnabled(); });
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->Depth() < b->Depth(); });
    std::vector<MeshRenderer*>& renderers = _renderers;
    SceneManager::FindObjectsOfType(renderers);
    std::erase_if(renderers, [](const MeshRenderer* renderer) {
        return !renderer->IsActiveAndEnabled() || !MeshOf(*renderer);
    });
    std::vector<Light*>& lights = _lights;
    SceneManager::FindObjectsOfType(lights);
    std::erase_if(lights, [](const Light* light) { return !light->IsActiveAndEnabled(); });
    SceneTextRenderer::Visible(_texts);
    if (!_texts.empty() && !_sceneText)
        _sceneText = std::make_unique<SceneTextRenderer>(FontAtlas::PackagedFontFile());

    glBindFramebuffer(GL_FRAMEBUFFER, _scene.framebuffer);
    glViewport(0, 0, _scene.width, _scene.height);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (headset) {
        DrawEyes(*headset, renderers, lights, quality);
        _stats.cameras = 1;
    } else {
        for (size_t i = 0; i < cameras.size(); ++i) {
            const Transform& t = cameras[i]->GetTransform();
            DrawCamera(*cameras[i], {t.Position(), t.Rotation()}, i == 0, renderers, lights,
                       quality);
        }
        _stats.cameras = static_cast<int>(cameras.size());

        // Samples resolved at the frame's size, then scaled to the screen.
        const Target& drawn = _scene.samples > 0 ? _resolve : _scene;
        if (_scene.samples > 0) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, _scene.framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _resolve.framebuffer);
            glBlitFramebuffer(0, 0, _scene.width, _scene.height, 0, 0, _resolve.width,
                              _resolve.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, drawn.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _output.framebuffer);
        const bool sameSize = drawn.width == _output.width && drawn.height == _output.height;
        glBlitFramebuffer(0, 0, drawn.width, drawn.height, 0, 0, _output.width, _output.height,
                          GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    _hasFrame = true;
    _cache.Sweep();
    // Nothing of the frame is held on to until the next one.
    cameras.clear();
    renderers.clear();
    lights.clear();
    _texts.clear();
    if (_sceneText)
        _sceneText->EndFrame();

    if (GLenum error = glGetError(); error != GL_NO_ERROR && !_reportedError) {
        _reportedError = true;
        Log::Warning("OpenGL reported error " + std::to_string(error) + " while drawing a frame");
    }
}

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
                std::rotate(pixel.begin(), found, found + 1);
                set.shadowed = light;
            }
            break;
        }
    }
    pixel.resize(std::min(pixel.size(), static_cast<size_t>(kMaxLights)));
    vertex.resize(std::min(vertex.size(), kMaxLights - pixel.size()));
    set.pixel = static_cast<int>(pixel.size());
    set.vertex = static_cast<int>(vertex.size());
    pixel.insert(pixel.end(), vertex.begin(), vertex.end());
    for (const Light* light : pixel) {
        const Transform& t = light->GetTransform();
        const Vector3 forward = t.Forward();
        const Vector3 p = light->Type() == LightType::Directional ? forward : t.Position();
        set.position.insert(set.position.end(),
                            {p.x, p.y, p.z, light->Type() == LightType::Directional ? 0.0f : 1.0f});
        const Color c = light->GetColor();
        const float i = light->Intensity();
        set.color.insert(set.color.end(), {c.r * i, c.g * i, c.b * i, light->Range()});
        const float cone = light->Type() == LightType::Spot
                               ? std::cos(light->SpotAngle() * 3.14159265f / 360.0f)
                               : -2.0f;
        set.spot.insert(set.spot.end(), {forward.x, forward.y, forward.z, cone});
    }
    return set;
}

Matrix4 GlRenderer::DrawShadowMap(const Light& light, const std::vector<MeshRenderer*>& all,
                                  int size) {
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
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &_shadowFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, _shadowFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _shadowMap, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        _shadowMapSize = size;
    }
    // An orthographic view along the light that holds every renderer's box.
    const Bounds box = BoundsOf(all);
    const Matrix4 view = Matrix4::View(box.center, light.GetTransform().Rotation());
    Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 c{corner & 1 ? box.Max().x : box.Min().x,
                        corner & 2 ? box.Max().y : box.Min().y,
                        corner & 4 ? box.Max().z : box.Min().z};
        const Vector4 e = view * Vector4{c.x, c.y, c.z, 1};
        lo = {std::min(lo.x, e.x), std::min(lo.y, e.y), std::min(lo.z, e.z)};
        hi = {std::max(hi.x, e.x), std::max(hi.y, e.y), std::max(hi.z, e.z)};
    }
    const float pad = 0.01f + 0.01f * (hi - lo).Magnitude();
    const Matrix4 projection = Matrix4::Orthographic(lo.x - pad, hi.x + pad, lo.y - pad, hi.y + pad,
                                                     -hi.z - pad, -lo.z + pad);
    const Matrix4 lightViewProjection = projection * view;

    glBindFramebuffer(GL_FRAMEBUFFER, _shadowFramebuffer);
    glViewport(0, 0, size, size);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    const Program& depth = _programs.Depth();
    glUseProgram(depth.id);
    glUniformMatrix4fv(depth.viewProjection, 1, GL_FALSE, lightViewProjection.m.data());
    for (const MeshRenderer* renderer : all) {
        if (!renderer->CastShadows())
            continue;
        const GpuMesh& mesh = _cache.Get(*MeshOf(*renderer));
        const Transform& t = renderer->GetTransform();
        const Matrix4 model = Matrix4::Pose(t.Position(), t.Rotation(), t.LossyScale());
        glUniformMatrix4fv(depth.model, 1, GL_FALSE, model.m.data());
        glBindVertexArray(mesh.vertexArray);
        for (const GpuMesh::Range& range : mesh.subMeshes) {
            if (range.count == 0)
                continue;
            glDrawElements(GL_TRIANGLES, range.count, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(range.offset) * 4));
            ++_stats.drawCalls;
            ++_stats.shadowDrawCalls;
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    _shadowDrawn = true;
    // Clip space to texture space: [-1, 1] to [0, 1] on every axis.
    Matrix4 bias;
    for (int i = 0; i < 3; ++i) {
        bias.At(i, i) = 0.5f;
        bias.At(i, 3) = 0.5f;
    }
    return bias * lightViewProjection;
}

void GlRenderer::DrawEyes(const Camera& camera, const std::vector<MeshRenderer*>& all,
                          const std::vector<Light*>& lights, const QualityLevel& quality) {
    if (!_stereo)
        _stereo = std::make_unique<StereoRenderer>();
    _stereo->EnsureEyeTextures(_scene.width, _scene.height);
    const std::array<ViewPose, 2> poses = StereoRenderer::EyePoses(camera);
    for (size_t eye = 0; eye < poses.size(); ++eye) {
        DrawCamera(camera, poses[eye], true, all, lights, quality);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _scene.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _stereo->EyeFramebuffer(eye));
        glBlitFramebuffer(0, 0, _scene.width, _scene.height, 0, 0, _scene.width, _scene.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    _stereo->Compose(_output.framebuffer, _output.width, _output.height);
}

void GlRenderer::DrawCamera(const Camera& camera, const ViewPose& pose, bool clearColor,
                            const std::vector<MeshRenderer*>& all,
                            const std::vector<Light*>& lights, const QualityLevel& quality) {
    const Matrix4 view = Matrix4::View(pose.position, pose.rotation);
    const float aspect = static_cast<float>(_scene.width) / static_cast<float>(_scene.height);
    const Matrix4 viewProjection = CameraProjection(camera, aspect, _reversedDepth) * view;
    const bool vertexLit = camera.ActualRenderingPath() == RenderingPath::VertexLit;
    const LightSet lightSet = ChooseLights(lights, vertexLit, quality);
    _stats.pixelLights = lightSet.pixel;
    _stats.vertexLights = lightSet.vertex;

    Matrix4 shadowMatrix;
    const bool shadows = lightSet.shadowed && !all.empty();
    if (shadows)
        shadowMatrix =
            DrawShadowMap(*lightSet.shadowed, all, std::max(16, quality.shadowResolution));

    glBindFramebuffer(GL_FRAMEBUFFER, _scene.framebuffer);
    glViewport(0, 0, _scene.width, _scene.height);
    const Color background = camera.BackgroundColor();
    glClearColor(background.r, background.g, background.b, background.a);
    glDepthMask(GL_TRUE);
    if (_reversedDepth) {
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        glClearDepth(0);
    }
    glClear(GL_DEPTH_BUFFER_BIT | (clearColor ? GL_COLOR_BUFFER_BIT : 0));

    const Frustum frustum(viewProjection);
    std::vector<DrawItem> opaque, blended;
    for (const MeshRenderer* renderer : all) {
        const Bounds bounds = renderer->WorldBounds();
        if (!frustum.Intersects(bounds)) {
            ++_stats.culledRenderers;
            continue;
        }
        ++_stats.visibleRenderers;
        const GpuMesh& mesh = _cache.Get(*MeshOf(*renderer));
        const auto& materials = renderer->SharedMaterials();
        if (materials.empty())
            continue;
        const float distance = Vector3::Distance(bounds.center, pose.position);
        for (size_t s = 0; s < mesh.subMeshes.size(); ++s) {
            const Material* material = materials[std::min(s, materials.size() - 1)].get();
            if (!material || !material->GetShader() || mesh.subMeshes[s].count == 0)
                continue;
            const Shader::Description& d = material->GetShader()->Describe();
            const BlendMode blend = material->Blend();
            ProgramVariant variant;
            variant.model = d.model;
            variant.color = d.readsColor;
            variant.texture = d.readsTexture && material->GetTexture("_MainTex");
            variant.bump = d.readsBump && material->GetTexture("_BumpMap") && mesh.hasTangents;
            variant.alphaTest = blend == BlendMode::CutOut;
            variant.premultiply = blend == BlendMode::Transparent;
            variant.shadows = shadows;
            const bool physicallyBased = d.model == ShadingModel::StandardMetallic ||
                                         d.model == ShadingModel::StandardSpecular;
            if (physicallyBased) {
                variant.metallicGlossMap = d.model == ShadingModel::StandardMetallic &&
                                           material->GetTexture("_MetallicGlossMap");
                variant.occlusion = material->GetTexture("_OcclusionMap") != nullptr;
                const Color glow = ColorOr(*material, "_EmissionColor", Color::Black());
                variant.emission = glow.r > 0 || glow.g > 0 || glow.b > 0;
            }
            (blend == BlendMode::Fade || blend == BlendMode::Transparent ? blended : opaque)
                .push_back({renderer, &mesh, s, material, variant, blend, distance});
        }
    }
    // Opaque: grouped by program, then material; blended: back to front.
    std::stable_sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.variant.Key() != b.variant.Key())
            return a.variant.Key() < b.variant.Key();
        return a.material < b.material;
    });
    std::stable_sort(blended.begin(), blended.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(_reversedDepth ? GL_GEQUAL : GL_LEQUAL);
    glDisable(GL_CULL_FACE);  // meshes from bundles and code wind either way
    glDisable(GL_BLEND);
    Draw(opaque, pose.position, viewProjection, lightSet, shadowMatrix, quality);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    Draw(blended, pose.position, viewProjection, lightSet, shadowMatrix, quality);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    if (!_texts.empty())
        _sceneText->Draw(_texts, viewProjection);
    if (_reversedDepth) {
        // The shadow pass and the overlays keep the usual depth range.
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        glClearDepth(1);
        glDepthFunc(GL_LEQUAL);
    }
}

void GlRenderer::Draw(const std::vector<DrawItem>& items, Vector3 eyePosition,
                      const Matrix4& viewProjection, const LightSet& lights,
                      const Matrix4& shadowMatrix, const QualityLevel& quality) {
    GLuint current = 0;
    const Material* currentMaterial = nullptr;
    const bool flat = RenderSettings::GetAmbientMode() == AmbientMode::Flat;
    for (const DrawItem& item : items) {
        const Program& program = _programs.Get(item.variant);
        if (program.id != current) {
            current = program.id;
            currentMaterial = nullptr;
            glUseProgram(program.id);
            glUniformMatrix4fv(program.viewProjection, 1, GL_FALSE, viewProjection.m.data());
            glUniformMatrix4fv(program.shadowMatrix, 1, GL_FALSE, shadowMatrix.m.data());
            glUniform3f(program.cameraPosition, eyePosition.x, eyePosition.y, eyePosition.z);
            const Color sky = RenderSettings::AmbientSkyColor();
            SetColor3(program.ambientSky, sky);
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
                glUniform1f(program.shadowSoft,
                            lights.shadowed->Shadows() == LightShadows::Soft ? 1.0f : 0.0f);
            }
        }
        if (item.material != currentMaterial) {
            currentMaterial = item.material;
            ApplyMaterial(program, item, quality);
            ++_stats.materialBatches;
        }
        if (item.blend == BlendMode::Transparent)
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        else
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const Transform& t = item.renderer->GetTransform();
        const Matrix4 model = Matrix4::Pose(t.Position(), t.Rotation(), t.LossyScale());
        glUniformMatrix4fv(program.model, 1, GL_FALSE, model.m.data());
        glUniformMatrix3fv(program.normalMatrix, 1, GL_FALSE,
                           NormalMatrix(t.Rotation(), t.LossyScale()).data());
        const GpuMesh::Range& range = item.mesh->subMeshes[item.subMesh];
        glBindVertexArray(item.mesh->vertexArray);
        glDrawElements(GL_TRIANGLES, range.count, GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<uintptr_t>(range.offset) * 4));
        ++_stats.drawCalls;
    }
    glBindVertexArray(0);
}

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
        if (const auto texture = m.GetTexture(map.name))
            _cache.Bind(texture, quality.masterTextureLimit, anisotropy);
        else
            _cache.BindWhite();
    }
    glUniform1f(program.occlusionStrength, FloatOr(m, "_OcclusionStrength", 1.0f));
    SetColor3(program.emissionColor, ColorOr(m, "_EmissionColor", Color::Black()));
    glActiveTexture(GL_TEXTURE0);
}

void GlRenderer::PresentTo(GLuint framebuffer, int width, int height) const {
    if (!_output.framebuffer)
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _output.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glBlitFramebuffer(0, 0, _output.width, _output.height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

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
    info.shadowMapSize = _shadowDrawn ? _shadowMapSize : 0;
    info.textureLimit = quality.masterTextureLimit;
    info.anisotropy =
        _cache.MaxAnisotropy() > 0
            ? std::min(static_cast<float>(quality.anisotropicFiltering), _cache.MaxAnisotropy())
            : 0.0f;
    return info;
}

}  // namespace Engine
