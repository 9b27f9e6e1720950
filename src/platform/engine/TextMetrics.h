#pragma once

namespace Engine {

// How wide text is drawn, for controls that place a caret or a selection in the text they show.
// The graphics device that draws text installs its font's measures while it lives; without one
// (the null device of the logic tests) every character advances 0.6 of the font size and a line
// is 1.2 font sizes high. Main thread only.
class TextMetrics {
  public:
    class Measures {
      public:
        virtual ~Measures() = default;
        // How far the pen moves on after the character at the size, in pixels.
        virtual float Advance(char32_t codePoint, int fontSize) = 0;
        // From a line's top to the next line's top.
        virtual float LineHeight(int fontSize) = 0;
    };

    static float Advance(char32_t codePoint, int fontSize);
    static float LineHeight(int fontSize);

    // The measures in force from now on; null goes back to the fixed ones. The installer
    // removes its measures before they go.
    static void Install(Measures* measures);
    static Measures* Installed();
};

}  // namespace Engine
