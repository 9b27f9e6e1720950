// quillmere-publish: a model from the user's disk into an account of the cloud.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "Publisher.h"
#include "platform/engine/Log.h"

int main(int argc, char** argv) {
    using namespace Quillmere::Publish;
    // The engine's log lines (the packer's, the SDK's) are not this tool's output.
    Engine::Log::SetEchoToStandardError(false);
    PublishOptions options;
    try {
        options = ParsePublishOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const PublishError& error) {
        std::cerr << "quillmere-publish: " << error.what() << "\n" << PublishUsage();
        return 2;
    }
    return RunPublish(options, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
