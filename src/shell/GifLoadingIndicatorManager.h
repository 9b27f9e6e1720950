#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/GUI.h"
#include "platform/graphics/Texture2D.h"
#include "shell/ILoadingIndicatorManager.h"

// The full-screen loading overlay: a background, an animation played frame by frame at 20 frames
// a second, a line of text and, once a progress is known, a progress bar, drawn over everything
// with the immediate-mode GUI. Its layout follows the screen's width (a rotation lays it out
// anew), with one set of proportions for tablets and one for phones.
class GifLoadingIndicatorManager final : public Engine::Behaviour,
                                         public Corvane::Core::ILoadingIndicatorManager {
  public:
    // Seconds each animation frame is shown; the layout follows a rotation as quickly.
    static constexpr double kFrameSeconds = 0.05;

    // The loading text is centred on its box and runs past it where it is wider, unless the
    // screen says otherwise.
    GifLoadingIndicatorManager();

    // Starts the overlay at the animation's first frame, unless it is shown already (the
    // animation then goes on) or the component is gone.
    void ShowLoadingIndicator() override;
    void HideLoadingIndicator() override;

    const std::string& LoadingText() const { return _loadingText; }
    void SetLoadingText(std::string text) { _loadingText = std::move(text); }
    // The bar's fraction, 0 to 1, drawn as set: kept across Hide and Show, and neither clamped
    // nor reset, so a value above 1 draws the filled part wider than the track.
    float Progress() const { return _progress; }
    void SetProgress(float progress) { _progress = progress; }

    // The x that centres an element of this width on the screen.
    float GetCenteredX(float elementWidth) const;

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Awake() override;
    void Start() override;
    void OnGUI() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    Engine::Routine drawLoader();
    void UpdateCalculatedBounds();

    std::vector<std::shared_ptr<const Engine::Texture2D>> _gifFrames;
    std::shared_ptr<const Engine::Texture2D> _background;
    std::shared_ptr<const Engine::Texture2D> _loadingTextImage;
    std::shared_ptr<const Engine::Texture2D> _emptyProgressBar;
    std::shared_ptr<const Engine::Texture2D> _fullProgressBar;
    Engine::GUIStyle textTitleLoaderStyle;
    Engine::GUIStyle textLoaderStyle;
    bool _isDestroyed = false;
    int _currentFrame = 0;
    bool _isDrawLoaderActive = false;
    int _previousScreenWidth = -1;
    float _drawScreenGifWidth = 0;
    float _drawScreenGifHeight = 0;
    float _drawGifWidth = 0;
    float _drawGifHeight = 0;
    float _drawScreenLoadingWidth = 0;
    float _drawScreenLoadingHeight = 0;
    float _drawLoadingWidth = 0;
    float _drawLoadingHeight = 0;
    float _progress = 0;
    float _progressWidth = 0;
    float _progressHeight = 0;
    float _progressScreenWidth = 0;
    float _progressScreenHeight = 0;
    std::string _loadingText;

    Engine::RoutineHandle _drawLoaderRoutine;
};
