#include "shell/GifLoadingIndicatorManager.h"

#include <exception>

#include "localisation/InvariantCase.h"
#include "localisation/LanguageManager.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/LoadingOverlay.h"
#include "platform/engine/Log.h"
#include "platform/engine/Screen.h"
#include "shell/GUIStyleFields.h"
#include "utilities/DeviceUtils.h"

namespace {

// What share of the screen each part takes, by the kind of device.
struct Proportions {
    float gifFactor;       // animation side, of the width
    float textFactor;      // text box width, of the width
    float textAspect;      // text box width over its height
    float progressFactor;  // bar width, of the width
    float progressHeight;  // bar height, of the height
};

constexpr Proportions kTablet{0.15f, 0.1f, 7.0f, 0.6f, 0.01f};
constexpr Proportions kPhone{0.2f, 0.15f, 3.5f, 0.85f, 0.02f};

constexpr int kTabletFontSize = 45;
constexpr int kPhoneFontSize = 55;

}  // namespace

GifLoadingIndicatorManager::GifLoadingIndicatorManager() {
    textTitleLoaderStyle.alignment = Engine::TextAnchor::MiddleCenter;
    // At 55 points "LOADING..." is about twice the phone's box: the text shows whole, centred
    // on the box, rather than cut at its edges.
    textTitleLoaderStyle.clipToRectangle = false;
}

void GifLoadingIndicatorManager::ShowLoadingIndicator() {
    // Destruction is carried out at the end of the frame; from its request on, the overlay is
    // gone for those who would show it.
    if (_isDestroyed || IsDestroyed() || _isDrawLoaderActive)
        return;
    // Shown before this overlay's first frame, whose Start clears the flag: the routine started
    // then still draws it, and a second one would be out of Hide's reach.
    if (_drawLoaderRoutine.IsRunning()) {
        _isDrawLoaderActive = true;
        return;
    }
    _currentFrame = 0;
    _drawLoaderRoutine = StartCoroutine(drawLoader());
}

void GifLoadingIndicatorManager::HideLoadingIndicator() {
    if (_isDestroyed)
        return;
    _isDrawLoaderActive = false;
    if (_drawLoaderRoutine.IsRunning())
        StopCoroutine(_drawLoaderRoutine);
}

float GifLoadingIndicatorManager::GetCenteredX(float elementWidth) const {
    return (static_cast<float>(Engine::Screen::Width()) - elementWidth) * 0.5f;
}

void GifLoadingIndicatorManager::Awake() {
    const auto* languages = Corvane::Core::LanguageManager::Instance();
    const std::string loading = languages ? languages->Get("Loading") : "Loading";
    _loadingText = Corvane::Core::InvariantCase::ToUpper(loading) + "...";
}

void GifLoadingIndicatorManager::Start() {
    _isDrawLoaderActive = false;
    textTitleLoaderStyle.fontSize =
        Corvane::Core::DeviceUtils::IsTablet() ? kTabletFontSize : kPhoneFontSize;
    UpdateCalculatedBounds();
}

// While the object is switched off its routine is stopped; the overlay then counts as hidden,
// so the next Show starts it again instead of finding it "already shown" and frozen.
void GifLoadingIndicatorManager::OnDisable() {
    HideLoadingIndicator();
}

void GifLoadingIndicatorManager::OnDestroy() {
    HideLoadingIndicator();
    _isDestroyed = true;
}

Engine::Routine GifLoadingIndicatorManager::drawLoader() {
    const auto wait = Engine::WaitForSeconds(kFrameSeconds);
    for (;;) {
        _isDrawLoaderActive = true;
        UpdateCalculatedBounds();
        co_await wait;
        // Without frames there is nothing to advance; the rest of the overlay is drawn all the
        // same.
        if (!_gifFrames.empty())
            _currentFrame = (_currentFrame + 1) % static_cast<int>(_gifFrames.size());
    }
}

void GifLoadingIndicatorManager::UpdateCalculatedBounds() {
    try {
        const int width = Engine::Screen::Width();
        if (width == _previousScreenWidth)
            return;
        const int height = Engine::Screen::Height();
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        const Proportions& p = Corvane::Core::DeviceUtils::IsTablet() ? kTablet : kPhone;

        _drawGifWidth = p.gifFactor * w;
        _drawGifHeight = _drawGifWidth;
        _drawScreenGifWidth = GetCenteredX(_drawGifWidth);
        _drawScreenGifHeight = static_cast<float>(height / 2) - _drawGifHeight * 0.5f;

        _drawLoadingWidth = p.textFactor * w;
        _drawLoadingHeight = _drawLoadingWidth / p.textAspect;
        _drawScreenLoadingWidth = GetCenteredX(_drawLoadingWidth);
        _drawScreenLoadingHeight = static_cast<float>(height / 7) - _drawLoadingHeight * 0.5f;

        _progressWidth = p.progressFactor * w;
        _progressHeight = p.progressHeight * h;
        _progressScreenWidth = GetCenteredX(_progressWidth);
        _progressScreenHeight = h / 5.0f;

        _previousScreenWidth = width;
    } catch (const std::exception& error) {
        // The old width stays, so the next call tries again.
        Engine::Log::Exception(error);
    }
}

void GifLoadingIndicatorManager::OnGUI() {
    if (!_isDrawLoaderActive)
        return;
    Engine::LoadingOverlay::ReportDrawn(_progress);
    const float w = static_cast<float>(Engine::Screen::Width());
    const float h = static_cast<float>(Engine::Screen::Height());
    Engine::GUI::DrawTexture({0, 0, w, h}, _background);
    if (!_gifFrames.empty()) {
        Engine::GUI::DrawTexture(
            {_drawScreenGifWidth, _drawScreenGifHeight, _drawGifWidth, _drawGifHeight},
            _gifFrames[static_cast<size_t>(_currentFrame)]);
    }
    Engine::GUI::Label(
        {_drawScreenLoadingWidth, _drawScreenLoadingHeight, _drawLoadingWidth, _drawLoadingHeight},
        _loadingText, textTitleLoaderStyle);
    if (_progress > 0) {
        const Engine::Rect track{_progressScreenWidth, _progressScreenHeight, _progressWidth,
                                 _progressHeight};
        Engine::GUI::DrawTexture(track, _emptyProgressBar);
        Engine::GUI::DrawTexture({track.x, track.y, _progress * track.width, track.height},
                                 _fullProgressBar);
    }
}

void GifLoadingIndicatorManager::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Reference("_gifFrames", Engine::ReferenceTo(&_gifFrames));
    visitor.Reference("_background", Engine::ReferenceTo(&_background));
    visitor.Reference("_loadingTextImage", Engine::ReferenceTo(&_loadingTextImage));
    visitor.Reference("_emptyProgressBar", Engine::ReferenceTo(&_emptyProgressBar));
    visitor.Reference("_fullProgressBar", Engine::ReferenceTo(&_fullProgressBar));
    VisitGUIStyleFields(visitor, "textTitleLoaderStyle", textTitleLoaderStyle);
    VisitGUIStyleFields(visitor, "textLoaderStyle", textLoaderStyle);
    // The public properties, over their members.
    visitor.Field("LoadingText", &_loadingText);
    visitor.Field("Progress", &_progress);
    visitor.Method("ShowLoadingIndicator",
                   Engine::MethodOf(this, &GifLoadingIndicatorManager::ShowLoadingIndicator));
    visitor.Method("HideLoadingIndicator",
                   Engine::MethodOf(this, &GifLoadingIndicatorManager::HideLoadingIndicator));
}
