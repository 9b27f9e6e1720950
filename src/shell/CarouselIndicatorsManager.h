#pragma once

#include <memory>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Texture2D.h"
#include "platform/ui/Image.h"

namespace Corvane::Core {

// A row of dot indicators, one per choice, centred in a container whose width is divided for
// `_maxChoicesNumbers` dots with gaps of a tenth of a dot; the selected one shows its own
// picture.
class CarouselIndicatorsManager : public Engine::Behaviour {
  public:
    // Builds the indicators (added to whatever the container holds) and selects one. Fewer than
    // two choices empty the container instead: a single page has no indicators.
    void SetNumberOfChoices(int numberOfChoices, int selectedItemIndex);
    // Indicator k gets the selected picture, every other one the not-selected picture. Does
    // nothing with fewer than two indicators.
    void SetSelectedItemIndex(int selectedItemIndex);

    const std::vector<Engine::Ref<Engine::Image>>& IndicatorsImages() const {
        return _indicatorsImages;
    }
    void SetMaxChoicesNumbers(int number) { _maxChoicesNumbers = number; }
    void SetIndicatorsContainer(Engine::SceneObject* container) {
        _indicatorsContainer = container;
    }
    void SetNotSelectedIndicator(std::shared_ptr<const Engine::Texture2D> picture) {
        _notSelectedIndicator = std::move(picture);
    }
    void SetSelectedIndicator(std::shared_ptr<const Engine::Texture2D> picture) {
        _selectedIndicator = std::move(picture);
    }

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Awake() override;

  private:
    int _maxChoicesNumbers = 10;
    Engine::Ref<Engine::SceneObject> _indicatorsContainer;
    std::shared_ptr<const Engine::Texture2D> _notSelectedIndicator;
    std::shared_ptr<const Engine::Texture2D> _selectedIndicator;
    std::vector<Engine::Ref<Engine::Image>> _indicatorsImages;
};

}  // namespace Corvane::Core
