#pragma once

// The file extension of a model's scene bundle.
struct VrConstants {
    static constexpr const char* ASSET_BUNDLE_EXTENSION = ".unity3d";
};
