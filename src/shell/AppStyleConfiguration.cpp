/*
 * Builds the shared font settings on demand, with reset(new ...) because std::make_unique cannot
 * reach the private constructor.
 */
#include "shell/AppStyleConfiguration.h"

AppStyleConfiguration& AppStyleConfiguration::Instance() {
    if (!_instance)
        _instance.reset(new AppStyleConfiguration());
    return *_instance;
}
