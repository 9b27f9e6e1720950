#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "executioncontext/QualityConfiguration.h"

namespace Corvane::Quillmere {

// The state of one run of the app that outlives scene changes: the scene left last, the user,
// the demo flag and the quality settings a model scene hands to quality adaptation. The class is
// set up on the first use of any of its properties in a run.
class QuillmereExecutionContext {
  public:
    QuillmereExecutionContext() = delete;

    static const std::string& PreviousSceneName();
    static const std::string& UserName();
    static void SetUserName(std::string userName);
    static bool IsDemo();
    static void SetIsDemo(bool isDemo);
    static const std::vector<Core::QualityConfiguration>& QualityConfigurationStack();
    static int32_t DefaultVrQualityConfigurationIndex();
    static int32_t DefaultFpsQualityConfigurationIndex();
    static float EyeTextureResolutionScale();
};

}  // namespace Corvane::Quillmere
