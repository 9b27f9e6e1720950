/*
 * Builds the GLSL programs that meshes are shaded with, and the depth-only ones, on first request
 * and keeps them until destruction. Get turns a variant into a block of #define lines, puts it
 * before the shared light code and each stage's source, links the result, looks up its uniforms
 * and stores it under the variant's key; Depth fills two fixed slots in the same lazy way. Compile
 * and Link report failure by throwing with the driver's log, after deleting the GL objects they
 * made. The work is done through GL, so a context must be current, in the destructor too.
 */
#include "platform/render/internal/ShaderPrograms.h"

#include <string>
#include <vector>

#include "platform/engine/Errors.h"

namespace Engine {
namespace {

// Shared by both stages: the light arriving at a point, per light. Lights 0..pixel-1 are drawn
// per pixel, the next ones per vertex. Position w is 0 for a directional light (xyz the
// direction it shines), else 1; colour w is the range; spot xyz is the cone's axis and w the
// cosine of half its angle (-2 for no cone).
constexpr const char* kLightCode = R"(
uniform int uPixelLightCount;
uniform int uVertexLightCount;
uniform vec4 uLightPosition[16];
uniform vec4 uLightColor[16];
uniform vec4 uLightSpot[16];

// The direction towards the light and the light's colour after falloff and cone.
vec3 LightArriving(int i, vec3 worldPosition, out vec3 toLight) {
    vec4 position = uLightPosition[i];
    if (position.w == 0.0) {
        toLight = -position.xyz;
        return uLightColor[i].rgb;
    }
    vec3 offset = position.xyz - worldPosition;
    float distance = length(offset);
    toLight = offset / max(distance, 1e-5);
    float t = clamp(distance / max(uLightColor[i].w, 1e-5), 0.0, 1.0);
    float falloff = (1.0 - t * t) * (1.0 - t * t);
    vec4 spot = uLightSpot[i];
    if (spot.w > -1.5) {
        float along = dot(-toLight, spot.xyz);
        float inner = mix(spot.w, 1.0, 0.2);
        falloff *= smoothstep(spot.w, inner, along);
    }
    return uLightColor[i].rgb * falloff;
}
)";

// A mat4 attribute takes four locations and a mat3 three, so the instance buffer fills 4 to 7 and
// 8 to 10; an attribute added later must stay clear of those. Vertex lights follow the pixel
// lights in the same arrays: with one pixel light and three vertex lights the loop runs over 1, 2
// and 3, and the two counts together must not pass the 16 elements. The texture transform is scale
// in xy and offset in zw, so a coordinate of 0.5 with scale 2 and offset 0.25 becomes 1.25. The
// fragment stage samples its material maps with that one result.
constexpr const char* kVertexCode = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aTangent;
layout(location = 3) in vec2 aUv;

#if INSTANCED
// Each copy's pose from the instance buffer.
layout(location = 4) in mat4 aModel;
layout(location = 8) in mat3 aNormalMatrix;
#define MODEL_MATRIX aModel
#define NORMAL_MATRIX aNormalMatrix
#else
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
#define MODEL_MATRIX uModel
#define NORMAL_MATRIX uNormalMatrix
#endif
uniform mat4 uViewProjection;
uniform mat4 uShadowMatrix;
uniform vec4 uMainTextureTransform;

out vec3 vWorldPosition;
out vec3 vNormal;
out vec4 vTangent;
out vec2 vUv;
out vec3 vVertexLight;
out vec4 vShadowPosition;

void main() {
    vec4 world = MODEL_MATRIX * vec4(aPosition, 1.0);
    vWorldPosition = world.xyz;
    vNormal = normalize(NORMAL_MATRIX * aNormal);
    vTangent = vec4(normalize(NORMAL_MATRIX * aTangent.xyz), aTangent.w);
    vUv = aUv * uMainTextureTransform.xy + uMainTextureTransform.zw;
    vShadowPosition = uShadowMatrix * world;
    // Per-vertex lights: Lambert only, added to the ambient light in the fragment stage.
    vec3 light = vec3(0.0);
    for (int i = uPixelLightCount; i < uPixelLightCount + uVertexLightCount; ++i) {
        vec3 toLight;
        vec3 arriving = LightArriving(i, vWorldPosition, toLight);
        light += arriving * max(dot(vNormal, toLight), 0.0);
    }
    vVertexLight = light;
    gl_Position = uViewProjection * world;
}
)";

constexpr const char* kFragmentCode = R"(
in vec3 vWorldPosition;
in vec3 vNormal;
in vec4 vTangent;
in vec2 vUv;
in vec3 vVertexLight;
in vec4 vShadowPosition;

uniform vec3 uCameraPosition;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientEquator;
uniform vec3 uAmbientGround;
uniform vec4 uColor;
uniform sampler2D uMainTexture;
uniform sampler2D uBumpMap;
uniform float uBumpScale;
uniform float uCutoff;
uniform float uMetallic;
uniform float uGlossiness;
uniform vec3 uSpecularColor;
uniform float uShininess;
uniform sampler2DShadow uShadowMap;
uniform float uShadowSoft;
uniform sampler2D uMetallicGlossMap;
uniform sampler2D uOcclusionMap;
uniform float uOcclusionStrength;
uniform sampler2D uEmissionMap;
uniform vec3 uEmissionColor;

out vec4 fragColor;

const float PI = 3.14159265;

vec3 Ambient(vec3 n) {
    return n.y >= 0.0 ? mix(uAmbientEquator, uAmbientSky, n.y)
                      : mix(uAmbientEquator, uAmbientGround, -n.y);
}

float Shadow() {
#if SHADOWS
    vec3 p = vShadowPosition.xyz / vShadowPosition.w;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0)
        return 1.0;
    if (uShadowSoft < 0.5)
        return texture(uShadowMap, p);
    vec2 texel = 1.0 / vec2(textureSize(uShadowMap, 0));
    float sum = 0.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            sum += texture(uShadowMap, vec3(p.xy + vec2(x, y) * texel, p.z));
    return sum / 9.0;
#else
    return 1.0;
#endif
}

// Diffuse colour, and what one light adds, for the shading model.
struct Surface {
    vec3 diffuse;
    vec3 f0;        // reflectance at normal incidence (physically based models)
    float roughness;
};

vec3 Direct(Surface s, vec3 n, vec3 v, vec3 l, vec3 arriving) {
    float nl = max(dot(n, l), 0.0);
    if (nl <= 0.0)
        return vec3(0.0);
    vec3 h = normalize(l + v);
    float nh = max(dot(n, h), 0.0);
#if MODEL <= 1
    // Cook-Torrance: GGX distribution, Schlick-GGX geometry, Schlick Fresnel.
    float a = s.roughness * s.roughness;
    float a2 = a * a;
    float d = nh * nh * (a2 - 1.0) + 1.0;
    float distribution = a2 / (PI * d * d);
    float k = (s.roughness + 1.0) * (s.roughness + 1.0) / 8.0;
    float nv = max(dot(n, v), 1e-4);
    float geometry = nv / (nv * (1.0 - k) + k) * nl / (nl * (1.0 - k) + k);
    vec3 fresnel = s.f0 + (1.0 - s.f0) * pow(1.0 - max(dot(h, v), 0.0), 5.0);
    vec3 specular = distribution * geometry * fresnel / (4.0 * nv * nl);
    return (s.diffuse * (1.0 - fresnel) + PI * specular) * arriving * nl;
#elif MODEL == 3
    float highlight = pow(nh, max(uShininess, 0.03) * 128.0);
    return (s.diffuse * nl + uSpecularColor * highlight) * arriving;
#else
    return s.diffuse * nl * arriving;
#endif
}

void main() {
    vec4 albedo = vec4(1.0);
#if COLOR
    albedo *= uColor;
#endif
#if TEXTURE
    albedo *= texture(uMainTexture, vUv);
#endif
#if ALPHA_TEST
    if (albedo.a < uCutoff)
        discard;
#endif
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing)
        n = -n;
#if BUMP
    vec3 t = normalize(vTangent.xyz - n * dot(n, vTangent.xyz));
    vec3 b = cross(n, t) * vTangent.w;
    vec3 tangentNormal = texture(uBumpMap, vUv).xyz * 2.0 - 1.0;
    tangentNormal.xy *= uBumpScale;
    n = normalize(mat3(t, b, n) * tangentNormal);
#endif
    Surface s;
    float metallic = uMetallic;
    float roughness = 1.0 - uGlossiness;
#if METALLIC_GLOSS_MAP
    vec4 surface = texture(uMetallicGlossMap, vUv);
    metallic *= surface.b;
    roughness *= surface.g;
#endif
    s.roughness = clamp(roughness, 0.03, 1.0);
#if MODEL == 0
    s.f0 = mix(vec3(0.04), albedo.rgb, metallic);
    s.diffuse = albedo.rgb * (1.0 - metallic);
#elif MODEL == 1
    s.f0 = uSpecularColor;
    s.diffuse = albedo.rgb * (1.0 - max(max(s.f0.r, s.f0.g), s.f0.b));
#else
    s.f0 = vec3(0.0);
    s.diffuse = albedo.rgb;
#endif
#if PREMULTIPLY
    s.diffuse *= albedo.a;
#endif
    vec3 ambient = Ambient(n);
#if OCCLUSION
    ambient *= mix(1.0, texture(uOcclusionMap, vUv).r, uOcclusionStrength);
#endif
    vec3 light = s.diffuse * (ambient + vVertexLight) + s.f0 * ambient;
#if EMISSION
    light += uEmissionColor * texture(uEmissionMap, vUv).rgb;
#endif
#if PIXEL_LIGHTS
    vec3 v = normalize(uCameraPosition - vWorldPosition);
    for (int i = 0; i < uPixelLightCount; ++i) {
        vec3 toLight;
        vec3 arriving = LightArriving(i, vWorldPosition, toLight);
        if (i == 0)
            arriving *= Shadow();
        light += Direct(s, n, v, toLight, arriving);
    }
#endif
    fragColor = vec4(light, albedo.a);
}
)";

// Position and model matrix use the same attribute locations as the shading vertex code, so a
// mesh's vertex and instance buffers suit both kinds of program.
constexpr const char* kDepthVertexCode = R"(
layout(location = 0) in vec3 aPosition;
#if INSTANCED
layout(location = 4) in mat4 aModel;
#define MODEL_MATRIX aModel
#else
uniform mat4 uModel;
#define MODEL_MATRIX uModel
#endif
uniform mat4 uViewProjection;
void main() { gl_Position = uViewProjection * MODEL_MATRIX * vec4(aPosition, 1.0); }
)";

// The empty body is enough: the rasteriser supplies the depth of the fragment, and no colour
// output is declared.
constexpr const char* kDepthFragmentCode = R"(
void main() {}
)";

// GL joins the parts in the order given, so the one with the #version line has to come first and
// functions must precede their use. The caller owns the returned shader.
GLuint Compile(GLenum stage, const std::vector<const char*>& parts) {
    GLuint shader = glCreateShader(stage);
    // With no array of lengths, each part is read up to its terminating zero.
    glShaderSource(shader, static_cast<GLsizei>(parts.size()), parts.data(), nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        // GL cuts a longer log to the buffer and ends it with a zero, so it can be appended as a C
        // string.
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        glDeleteShader(shader);
        throw Exception(std::string("Cannot compile a shader: ") + log);
    }
    return shader;
}

// Compiles both stages and joins them in a program that the caller owns. When any step throws, the
// shaders and the program made so far are deleted first.
GLuint Link(const std::vector<const char*>& vertex, const std::vector<const char*>& fragment) {
    GLuint vertexShader = Compile(GL_VERTEX_SHADER, vertex);
    GLuint fragmentShader = 0;
    try {
        // Only the second compile needs the guard: if the first throws, there is no other shader
        // to release.
        fragmentShader = Compile(GL_FRAGMENT_SHADER, fragment);
    } catch (...) {
        glDeleteShader(vertexShader);
        throw;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    // Deleting an attached shader only marks it; GL frees it once the program goes. Doing this
    // before the status check means the failure path has just the program to delete.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        glDeleteProgram(program);
        throw Exception(std::string("Cannot link a shader program: ") + log);
    }
    return program;
}

// Looks up every uniform whatever the variant. GL answers -1 for a name the linked program does
// not use, and ignores values set at -1, so callers need not know which switches were on.
Program Locate(GLuint id) {
    Program p;
    p.id = id;
    auto at = [id](const char* name) { return glGetUniformLocation(id, name); };
    p.model = at("uModel");
    p.viewProjection = at("uViewProjection");
    p.normalMatrix = at("uNormalMatrix");
    p.shadowMatrix = at("uShadowMatrix");
    p.cameraPosition = at("uCameraPosition");
    p.ambientSky = at("uAmbientSky");
    p.ambientEquator = at("uAmbientEquator");
    p.ambientGround = at("uAmbientGround");
    p.color = at("uColor");
    p.mainTexture = at("uMainTexture");
    p.mainTextureTransform = at("uMainTextureTransform");
    p.bumpMap = at("uBumpMap");
    p.bumpScale = at("uBumpScale");
    p.cutoff = at("uCutoff");
    p.metallic = at("uMetallic");
    p.glossiness = at("uGlossiness");
    p.specularColor = at("uSpecularColor");
    p.shininess = at("uShininess");
    p.pixelLightCount = at("uPixelLightCount");
    p.vertexLightCount = at("uVertexLightCount");
    // For an array, the plain name gives the location of element 0, from which a whole run of
    // lights can be set in one call.
    p.lightPosition = at("uLightPosition");
    p.lightColor = at("uLightColor");
    p.lightSpot = at("uLightSpot");
    p.shadowMap = at("uShadowMap");
    p.shadowSoft = at("uShadowSoft");
    p.metallicGlossMap = at("uMetallicGlossMap");
    p.occlusionMap = at("uOcclusionMap");
    p.occlusionStrength = at("uOcclusionStrength");
    p.emissionMap = at("uEmissionMap");
    p.emissionColor = at("uEmissionColor");
    return p;
}

// The head of both stages' source, with #version on its first line as GLSL requires. Switches that
// are off are defined as 0 rather than left out, so shader code must test them with #if; #ifdef
// would be true for both values.
std::string Defines(const ProgramVariant& v) {
    auto flag = [](const char* name, bool on) {
        return std::string("#define ") + name + (on ? " 1\n" : " 0\n");
    };
    return "#version 330 core\n#define MODEL " + std::to_string(static_cast<int>(v.model)) + "\n" +
           flag("COLOR", v.color) + flag("TEXTURE", v.texture) + flag("BUMP", v.bump) +
           flag("ALPHA_TEST", v.alphaTest) + flag("PREMULTIPLY", v.premultiply) +
           flag("SHADOWS", v.shadows) + flag("METALLIC_GLOSS_MAP", v.metallicGlossMap) +
           flag("OCCLUSION", v.occlusion) + flag("EMISSION", v.emission) +
           flag("INSTANCED", v.instanced) + flag("PIXEL_LIGHTS", v.pixelLights);
}

}  // namespace

// Opens Link to callers with sources of their own. Nothing is put before their parts, so they
// bring their own #version line, and they delete the program themselves.
GLuint LinkProgram(const std::vector<const char*>& vertex,
                   const std::vector<const char*>& fragment) {
    return Link(vertex, fragment);
}

ShaderPrograms::~ShaderPrograms() {
    for (auto& [key, program] : _programs)
        glDeleteProgram(program.id);
    // A slot whose id is still 0 was never requested.
    for (const Program& depth : _depth)
        if (depth.id)
            glDeleteProgram(depth.id);
}

// Returns the variant's program, building it on the first request. Building leaves the new program
// bound while a cached one leaves the binding as it was, so callers must bind what they get. If
// linking throws, nothing is stored and the next request tries again.
const Program& ShaderPrograms::Get(const ProgramVariant& variant) {
    const uint32_t key = variant.Key();
    if (auto found = _programs.find(key); found != _programs.end())
        return found->second;
    // Kept in a variable because Link receives pointers into this string.
    const std::string defines = Defines(variant);
    // Both stages get the same switches, and the light code stands before the code that calls
    // LightArriving.
    GLuint id = Link({defines.c_str(), kLightCode, kVertexCode},
                     {defines.c_str(), kLightCode, kFragmentCode});
    Program program = Locate(id);
    // Texture units are fixed per sampler.
    glUseProgram(id);
    // glUniform1i acts on the program in use, hence the glUseProgram before it. The values stay
    // with the program, so drawing only has to bind textures to these units.
    glUniform1i(program.mainTexture, kMainTextureUnit);
    glUniform1i(program.bumpMap, kBumpMapUnit);
    // Samplers start at unit 0, and GL refuses to draw when a shadow sampler and an ordinary one
    // share a unit, so this one needs its own.
    glUniform1i(program.shadowMap, kShadowMapUnit);
    glUniform1i(program.metallicGlossMap, kMetallicGlossMapUnit);
    glUniform1i(program.occlusionMap, kOcclusionMapUnit);
    glUniform1i(program.emissionMap, kEmissionMapUnit);
    return _programs.emplace(key, program).first->second;
}

// Slot 1 is for instanced drawing, slot 0 for single objects. An id of 0 marks a slot not built
// yet, and it stays so if linking throws, because the slot is assigned last.
const Program& ShaderPrograms::Depth(bool instanced) {
    Program& depth = _depth[instanced ? 1 : 0];
    if (!depth.id) {
        const char* defines =
            instanced ? "#version 330 core\n#define INSTANCED 1\n" : "#version 330 core\n";
        // No samplers are declared here, so unlike in Get there are no texture units to set and
        // the binding is not touched.
        depth = Locate(Link({defines, kDepthVertexCode}, {defines, kDepthFragmentCode}));
    }
    return depth;
}

}  // namespace Engine
