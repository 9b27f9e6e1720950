/*
 * Keeps the state of one run in a single object that State() creates on first use and that each
 * accessor goes through. State() compares the stored run number with the current one and rebuilds
 * the whole object when they differ, so names, flags and quality settings do not carry over
 * between runs. First use also subscribes to scene unloading, which is what fills in the previous
 * scene's name. The quality stack and its default indexes are chosen together from the graphics
 * device's name.
 */
#include "executioncontext/QuillmereExecutionContext.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Screen.h"

namespace Corvane::Quillmere {
namespace {

using Core::QualityConfiguration;
using Core::ShadersType;
using Engine::LightRenderMode;
using Engine::RenderingPath;

// A graphics chip that renders best with its one deferred rung and no stepping.
constexpr const char* kSingleRungDevice = "adreno (tm) 530";

// The default indexes in SetUp are positions in this list, so adding or removing a rung changes
// what they select. Index 9 is quality level 5, forward, with automatic lights; index 10 is the
// last.
std::vector<QualityConfiguration> DefaultStack() {
    constexpr auto vertexLit = RenderingPath::VertexLit;
    constexpr auto forward = RenderingPath::Forward;
    constexpr auto perVertex = LightRenderMode::ForceVertex;
    constexpr auto automatic = LightRenderMode::Auto;
    return {
        {0, vertexLit, ShadersType::MobileAllNoBump, perVertex},
        {2, vertexLit, ShadersType::MobileAllNoBump, perVertex},
        {0, forward, ShadersType::MobileAllNoBump, perVertex},
        {1, forward, ShadersType::MobileAllNoBump, perVertex},
        {2, forward, ShadersType::MobileAllNoBump, perVertex},
        {2, forward, ShadersType::MobileAllWithBump, perVertex},
        {3, forward, ShadersType::MobileAllWithBump, perVertex},
        {3, forward, ShadersType::MobileOnlyTexturesWithBump, perVertex},
        {4, forward, ShadersType::MobileOnlyTexturesWithBump, automatic},
        {5, forward, ShadersType::MobileOnlyTexturesWithBump, automatic},
        {6, forward, ShadersType::MobileOnlyTexturesWithBump, automatic},
    };
}

// Only the text is lowered, so the needle must be lower case already. The unsigned char parameter
// matters: tolower is undefined for negative values other than EOF.
bool ContainsIgnoringCase(std::string text, const std::string& lowerNeedle) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find(lowerNeedle) != std::string::npos;
}

struct Context {
    uint64_t run = 0;  // the runtime's run number it was set up in; 0 outside a run
    std::string previousSceneName;
    std::string userName;
    bool isDemo = false;
    std::vector<QualityConfiguration> qualityConfigurationStack;
    int32_t defaultVrQualityConfigurationIndex = 0;
    int32_t defaultFpsQualityConfigurationIndex = 0;
    float eyeTextureResolutionScale = 0;
};

// State touched while no runtime exists is filed under 0 and is replaced once a run with another
// number begins.
uint64_t CurrentRun() {
    return Engine::Runtime::Exists() ? Engine::Runtime::Current().RunNumber() : 0;
}

Context SetUp() {
    Context initial;
    initial.run = CurrentRun();
    initial.qualityConfigurationStack = DefaultStack();
    initial.defaultVrQualityConfigurationIndex = 9;
    initial.defaultFpsQualityConfigurationIndex = 9;
    if (ContainsIgnoringCase(Engine::SystemInfo::GraphicsDeviceName(), kSingleRungDevice)) {
        // With a single rung left, both defaults must drop from 9 to 0 to stay inside the stack.
        initial.qualityConfigurationStack = {{4, RenderingPath::DeferredShading,
                                              ShadersType::MobileAllWithBump,
                                              LightRenderMode::Auto}};
        initial.defaultVrQualityConfigurationIndex = 0;
        initial.defaultFpsQualityConfigurationIndex = 0;
    }
    initial.eyeTextureResolutionScale = 0.5f;
    return initial;
}

// Declared ahead because State() subscribes this handler and the handler itself calls State().
void OnSceneUnloaded(Engine::Scene scene);

Context& State() {
    // The initializer runs once per process, so later runs repeat SetUp without subscribing the
    // handler a second time.
    static Context context = [] {
        Engine::SceneManager::SceneUnloaded() += Engine::Handler<Engine::Scene>(&OnSceneUnloaded);
        return SetUp();
    }();
    // The state is one run's: a later run in the same process (as each test of a suite is) is
    // set up afresh, for its own device.
    if (context.run != CurrentRun())
        context = SetUp();
    // A new run assigns into this same object, so references handed out by the accessors stay
    // bound but then show the new run's values.
    return context;
}

void OnSceneUnloaded(Engine::Scene scene) {
    // Going through State() means that an unload arriving first in a new run resets the context
    // before the name is stored, not after.
    State().previousSceneName = scene.Name();
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Info("Unload scene " + scene.Name());
}

}  // namespace

const std::string& QuillmereExecutionContext::PreviousSceneName() {
    return State().previousSceneName;
}
const std::string& QuillmereExecutionContext::UserName() {
    return State().userName;
}
void QuillmereExecutionContext::SetUserName(std::string userName) {
    State().userName = std::move(userName);
}
bool QuillmereExecutionContext::IsDemo() {
    return State().isDemo;
}
void QuillmereExecutionContext::SetIsDemo(bool isDemo) {
    State().isDemo = isDemo;
}
const std::vector<Core::QualityConfiguration>&
QuillmereExecutionContext::QualityConfigurationStack() {
    return State().qualityConfigurationStack;
}
int32_t QuillmereExecutionContext::DefaultVrQualityConfigurationIndex() {
    return State().defaultVrQualityConfigurationIndex;
}
int32_t QuillmereExecutionContext::DefaultFpsQualityConfigurationIndex() {
    return State().defaultFpsQualityConfigurationIndex;
}
float QuillmereExecutionContext::EyeTextureResolutionScale() {
    return State().eyeTextureResolutionScale;
}

}  // namespace Corvane::Quillmere
