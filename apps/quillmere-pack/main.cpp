// quillmere-pack: a glTF 2.0 model to a scene bundle the viewer opens.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "CameraSound.h"
#include "GltfImporter.h"
#include "platform/bundle/SceneBundleWriter.h"
#include "platform/engine/Runtime.h"
#include "platform/storage/AtomicFile.h"

namespace {

// The limits' defaults are read from a default-made ImportLimits, so the text follows that struct
// when one changes. The rest is fixed words: an option added to Parse has to be written here as
// well.
std::string Usage() {
    const Quillmere::Pack::ImportLimits defaults;
    return "Usage: quillmere-pack MODEL.gltf|MODEL.glb -o OUTPUT.unity3d [--use-gravity "
           "true|false]\n"
           "                      [--scale S] [--name NAME] [--allow-outside-folder] [--max-... "
           "N]\n"
           "                      [--platform linux|droid|ios] [--textures bc|astc|source|rgba]\n"
           "                      [--sound FILE]\n"
           "  -o OUTPUT          the bundle to write (replaced whole, or left as it was on "
           "failure)\n"
           "  --platform P       the platform folder the bundle goes to (default linux); it "
           "chooses\n"
           "                     the images' formats: bc for linux, astc for droid and ios\n"
           "                     (there an image whose PNG or JPEG is smaller goes as that "
           "file)\n"
           "  --textures T       the images' formats, whatever the platform: bc (BC1, or BC3 "
           "where\n"
           "                     there is transparency), astc (ASTC 6x6), source (the model's "
           "own\n"
           "                     PNG and JPEG files) or rgba (plain pixels); all but source "
           "with\n"
           "                     their mip levels\n"
           "  --use-gravity B    whether the viewer's body falls (default: on when there is "
           "ground\n"
           "                     under the model's camera, off for an object floating in space)\n"
           "  --scale S          metres per model unit, for models authored in other units\n"
           "                     (0.001 for millimetres, 0.0254 for inches; default 1, glTF's "
           "metres)\n"
           "  --name NAME        the scene's name (default: the model file's name)\n"
           "  --sound FILE       a sound the viewer plays in a loop while the model is open\n"
           "                     (.ogg, .wav, .aif, .aiff, .mp3, .mp2, .mod, .it, .s3m, .xm),\n"
           "                     stored as it is once it has decoded\n"
           "  --allow-outside-folder\n"
           "                     read buffers and images the model names outside its own folder\n"
           "  --max-texture-pixels N   decoded pixels in one texture (default " +
           std::to_string(defaults.texturePixels) +
           ")\n"
           "  --max-pixels N           decoded pixels in all textures (default " +
           std::to_string(defaults.totalPixels) +
           ")\n"
           "  --max-vertices N         vertices in all meshes (default " +
           std::to_string(defaults.vertices) +
           ")\n"
           "  --max-nodes N            nodes (default " +
           std::to_string(defaults.nodes) +
           ")\n"
           "  --max-bundle-bytes N     the bundle's size (default " +
           std::to_string(defaults.bundleBytes) + ")\n";
}

// What Parse makes of the command line. `name` and options.textures get their final values at the
// end of Parse, once the whole line has been read, so rely on them only after it has returned
// true. `textures` holds just the user's wish; the import is given the choice in `options`.
struct Arguments {
    std::filesystem::path input;
    std::filesystem::path output;
    std::string name;
    std::filesystem::path sound;  // none: the model is silent
    Quillmere::Pack::ImportOptions options;
    Quillmere::Pack::Platform platform = Quillmere::Pack::Platform::Linux;
    std::optional<Quillmere::Pack::TextureEncoding> textures;  // none: the platform's
};

// The limit an option raises, or none.
uint64_t* LimitNamed(const std::string& option, Quillmere::Pack::ImportLimits& limits) {
    // The pointer leads into the `limits` passed in, so it lasts as long as that object, and Parse
    // writes the number through it. Null means the option is not a limit, which lets Parse's chain
    // go on to its next case.
    if (option == "--max-texture-pixels")
        return &limits.texturePixels;
    if (option == "--max-pixels")
        return &limits.totalPixels;
    if (option == "--max-vertices")
        return &limits.vertices;
    if (option == "--max-nodes")
        return &limits.nodes;
    if (option == "--max-bundle-bytes")
        return &limits.bundleBytes;
    return nullptr;
}

bool Parse(const std::vector<std::string>& arguments, Arguments& parsed, std::string& error) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Steps `i` onto the value, so the loop does not read it again as an option or a model.
        // The next argument is taken whatever it looks like: `--name -o` names the scene "-o".
        // `argument` still refers to the option itself after the step, which the error messages
        // below rely on.
        auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= arguments.size()) {
                error = argument + " needs " + what;
                return nullptr;
            }
            return &arguments[++i];
        };
        if (argument == "-o" || argument == "--output") {
            const std::string* path = value("a file name");
            if (!path)
                return false;
            parsed.output = *path;
        } else if (argument == "--use-gravity") {
            const std::string* flag = value("true or false");
            if (!flag)
                return false;
            if (*flag != "true" && *flag != "false") {
                error = "--use-gravity takes true or false, not '" + *flag + "'";
                return false;
            }
            // Just the two words get this far, so one comparison is enough. An explicit false
            // differs from leaving the option out, where the ground under the camera decides.
            parsed.options.useGravity = *flag == "true";
        } else if (argument == "--scale") {
            const std::string* number = value("a number");
            if (!number)
                return false;
            char* end = nullptr;
            const float scale = std::strtof(number->c_str(), &end);
            // Each test catches another kind of bad input: no number at all, text left over as in
            // "1.5m", zero, a negative number or NaN, and infinity. `!(scale > 0)` is written this
            // way because NaN would slip through `scale <= 0`. "1e50" overflows a float to
            // infinity, which isfinite refuses.
            if (end == number->c_str() || *end != '\0' || !(scale > 0) || !std::isfinite(scale)) {
                error = "--scale takes a positive number, not '" + *number + "'";
                return false;
            }
            parsed.options.scale = scale;
        } else if (argument == "--platform") {
            const std::string* name = value("linux, droid or ios");
            if (!name)
                return false;
            const auto platform = Quillmere::Pack::PlatformFromName(*name);
            if (!platform) {
                error = "--platform takes linux, droid or ios, not '" + *name + "'";
                return false;
            }
            parsed.platform = *platform;
        } else if (argument == "--textures") {
            const std::string* name = value("bc, astc, source or rgba");
            if (!name)
                return false;
            parsed.textures = Quillmere::Pack::TextureEncodingFromName(*name);
            if (!parsed.textures) {
                error = "--textures takes bc, astc, source or rgba, not '" + *name + "'";
                return false;
            }
        } else if (argument == "--allow-outside-folder") {
            parsed.options.allowUrisOutsideFolder = true;
        } else if (auto* limit = LimitNamed(argument, parsed.options.limits)) {
            const std::string* number = value("a number");
            if (!number)
                return false;
            char* end = nullptr;
            // strtoull sets errno on overflow but leaves it alone on success, so an ERANGE left by
            // an earlier call would make a good number look too large.
            errno = 0;
            const unsigned long long n = std::strtoull(number->c_str(), &end, 10);
            // The minus sign is tested because strtoull accepts it and wraps the value: "-1" would
            // become 18446744073709551615, in effect no limit. Zero is refused, and so is text
            // such as "10k", where `end` stops at the k.
            if (end == number->c_str() || *end != '\0' || errno == ERANGE || n == 0 ||
                (*number)[0] == '-') {
                error = argument + " takes a positive whole number, not '" + *number + "'";
                return false;
            }
            *limit = n;
        } else if (argument == "--sound") {
            const std::string* path = value("a sound file");
            if (!path)
                return false;
            parsed.sound = *path;
        } else if (argument == "--name") {
            const std::string* name = value("a scene name");
            if (!name)
                return false;
            parsed.name = *name;
        } else if (!argument.empty() && argument[0] == '-') {
            // This case has to stay after the known options, since it takes whatever else begins
            // with a dash. A model file with such a name can still be given as `./-chair.glb`.
            error = "unknown option '" + argument + "'";
            return false;
        } else if (parsed.input.empty()) {
            parsed.input = argument;
        } else {
            error = "one model at a time: '" + argument + "' is one too many";
            return false;
        }
    }
    if (parsed.input.empty() || parsed.output.empty()) {
        error = "a model and -o OUTPUT are needed";
        return false;
    }
    // Settled after the loop because --platform may come after --textures or not at all. An
    // encoding the user named wins over the platform's default.
    parsed.options.textures = parsed.textures
                                  ? Quillmere::Pack::TextureChoice{*parsed.textures, false}
                                  : Quillmere::Pack::DefaultTextureChoice(parsed.platform);
    // The stem drops the folder and the last extension: `models/chair.v2.glb` gives "chair.v2".
    if (parsed.name.empty())
        parsed.name = parsed.input.stem().string();
    // Checked after the default is filled in, so it covers names taken from the file too: a file
    // name on Linux may hold a backslash.
    if (parsed.name.find_first_of("/\\") != std::string::npos) {
        error = "a scene name cannot hold a slash";
        return false;
    }
    return true;
}

// Each image as the bundle holds it, and all of them against the model's own files.
void PrintImages(const Arguments& arguments, const Quillmere::Pack::ImportedScene& scene) {
    if (scene.images.empty())
        return;
    std::cout << "quillmere-pack: images for " << Quillmere::Pack::PlatformName(arguments.platform)
              << " (" << Quillmere::Pack::TextureEncodingName(arguments.options.textures.encoding)
              << "):\n";
    size_t bytes = 0, sourceBytes = 0;
    for (const Quillmere::Pack::PackedImage& image : scene.images) {
        std::cout << "  " << image.name << ": " << image.width << " x " << image.height << ", "
                  << Engine::TextureFormatName(image.format) << ", " << image.bytes
                  << " bytes (source " << image.sourceBytes << " bytes)";
        if (!image.note.empty())
            std::cout << ": " << image.note;
        std::cout << "\n";
        bytes += image.bytes;
        sourceBytes += image.sourceBytes;
    }
    std::cout << "quillmere-pack: images in all: " << bytes << " bytes (source " << sourceBytes
              << " bytes)\n";
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    std::string error;
    const std::vector<std::string> given(argv + 1, argv + argc);
    // Help counts only as the sole argument; next to others, --help reaches Parse and is refused
    // as an unknown option.
    if (given.size() == 1 && (given[0] == "--help" || given[0] == "-h")) {
        std::cout << Usage();
        return 0;
    }
    // Exit status 2 means a command line that could not be read, before any file was opened; 1
    // means that the work itself failed.
    if (!Parse(given, arguments, error)) {
        std::cerr << "quillmere-pack: " << error << "\n" << Usage();
        return 2;
    }
    try {
        // The objects are built in an engine's scene, then written out.
        Engine::Runtime runtime;
        // The scene is declared after the runtime and so is destroyed before it, which keeps the
        // engine alive for as long as the imported objects are held.
        auto scene = Quillmere::Pack::ImportGltf(arguments.input, arguments.options);
        if (!arguments.sound.empty()) {
            const auto clip = Quillmere::Pack::AddCameraSound(scene, arguments.sound);
            std::cout << "quillmere-pack: sound " << clip->Name() << ": " << clip->Length()
                      << " s, " << clip->Channels() << " channel(s) at " << clip->Frequency()
                      << " Hz, looping\n";
        }
        for (const std::string& warning : scene.warnings)
            std::cerr << "quillmere-pack: warning: " << warning << "\n";
        std::cout << "quillmere-pack: " << scene.gravityReason << "\n";
        PrintImages(arguments, scene);
        // The whole bundle is made in memory before the output is touched, so a failure in the
        // import, the sound or the packing leaves an earlier output file as it was.
        const std::vector<uint8_t> bundle =
            Quillmere::Pack::PackBundle(scene, arguments.name, arguments.options.limits);
        Engine::AtomicFile::Write(
            arguments.output, bundle,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
        std::cout << arguments.output.string() << ": " << bundle.size() << " bytes\n";
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "quillmere-pack: " << failure.what() << "\n";
        return 1;
    }
}
