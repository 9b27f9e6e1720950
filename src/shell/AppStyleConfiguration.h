#pragma once

#include <memory>
#include <string>

// The default font settings of the app's texts, one set for the whole run.
class AppStyleConfiguration {
  public:
    // The stored instance; the first call makes one with the defaults below.
    static AppStyleConfiguration& Instance();

    // The font file, relative to the packaged data folder.
    std::string defualtFont = "fonts/DejaVuSans.ttf";
    int defualtFontSize = 25;
    // Text shrinks or grows to fit its box, between the two sizes.
    bool defualtBestFit = true;
    int defualtFontMinSize = 15;
    int defualtFontMaxSize = 60;

  private:
    AppStyleConfiguration() = default;

    static inline std::unique_ptr<AppStyleConfiguration> _instance;  // main thread only
};
