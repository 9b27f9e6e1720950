#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/SelectionHandlers.h"

namespace Engine {

class Graphic;
class Image;
class Text;
struct KeyboardEvent;

// A one-line text field the user types into. A press on it (or ActivateInputField) gives it the
// keyboard: it becomes the event system's selected object and the window's text input starts,
// so composed characters ("è" typed with a dead key or an input method) arrive whole. Return
// ends the edit, and so does a press elsewhere; Escape ends it and puts back the text the field
// had when it got the keyboard. Either way OnEndEdit is raised with the text.
//
// While it has the keyboard: a blinking caret; arrows move it by a character (with Control by a
// word), Home and End to the ends, Shift with any of them selects, Control+A selects all;
// Backspace and Delete remove the selection or one whole character (never a part of one);
// Control+C, Control+X and Control+V copy, cut and paste through the Clipboard. A press places
// the caret, a drag selects, a double press selects a word. Text longer than the field scrolls
// sideways to keep the caret in view.
//
// The field draws through its text component, which it gives only the part of the text that is
// in view. A password (or pin) field gives it one mask character per character typed: its real
// text goes to no drawing command and no log line, and cannot be copied or cut. The placeholder
// shows while the text is empty and nothing is being composed. A field that is not interactable
// takes no keyboard and is drawn in the disabled colour of its Selectable colours.
class InputField : public Selectable,
                   public IPointerDownHandler,
                   public IDragHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
  public:
    // What the field accepts, and how it shows it. Characters a type does not accept are left
    // out of what is typed or pasted.
    enum class ContentType {
        Standard,       // any character on one line
        IntegerNumber,  // digits, with a leading minus sign
        DecimalNumber,  // digits, one decimal point, a leading minus sign
        Alphanumeric,   // letters and digits
        Name,           // letters, spaces, apostrophes and hyphens
        EmailAddress,   // no spaces nor the characters an address never holds outside quotes
        Password,       // any character, shown masked
        Pin,            // digits, shown masked
    };

    const std::string& GetText() const { return _text; }
    // Takes the text as the content type and the character limit accept it; raises
    // OnValueChanged when that changes the text.
    void SetText(std::string text);
    Event<std::string>& OnValueChanged() { return _onValueChanged; }
    // The edit ended: Return, a press elsewhere, Escape (with the text put back) or
    // DeactivateInputField.
    Event<std::string>& OnEndEdit() { return _onEndEdit; }

    ContentType GetContentType() const { return static_cast<ContentType>(_contentType); }
    void SetContentType(ContentType type);
    // The most characters (code points) the text may hold; 0 for no limit.
    int CharacterLimit() const { return _characterLimit; }
    void SetCharacterLimit(int limit);
    // What a masked field shows for each character.
    const std::string& MaskCharacter() const { return _maskCharacter; }
    void SetMaskCharacter(std::string character);
    bool ReadOnly() const { return _readOnly; }
    void SetReadOnly(bool readOnly) { _readOnly = readOnly; }

    Text* TextComponent() const { return _textComponent.Get(); }
    void SetTextComponent(Text* text);
    Graphic* Placeholder() const { return _placeholder.Get(); }
    void SetPlaceholder(Graphic* placeholder);

    Color CaretColor() const { return _caretColor; }
    void SetCaretColor(Color color) { _caretColor = color; }
    Color SelectionColor() const { return _selectionColor; }
    void SetSelectionColor(Color color) { _selectionColor = color; }
    // Blinks a second; 0 keeps the caret on.
    float CaretBlinkRate() const { return _caretBlinkRate; }
    void SetCaretBlinkRate(float rate) { _caretBlinkRate = rate; }

    // Whether the field has the keyboard.
    bool IsFocused() const { return _focused; }
    // Whether the last edit ended with Escape.
    bool WasCanceled() const { return _wasCanceled; }
    // Gives the field the keyboard, with all its text selected, when it is interactable.
    void ActivateInputField();
    // Takes the keyboard away and raises OnEndEdit; nothing when the field does not have it.
    void DeactivateInputField();

    // The caret and the other end of the selection, as byte offsets into the text that always
    // lie between whole characters; equal when nothing is selected.
    size_t CaretPosition() const { return _caret; }
    size_t SelectionAnchor() const { return _anchor; }
    // Both clamped into the text and moved back to the start of the character they fall in.
    void SetSelection(size_t anchor, size_t caret);
    std::string_view SelectedText() const;

    void OnPointerDown(const PointerEventData& eventData) override;
    void OnDrag(const PointerEventData& eventData) override;
    void OnSelect() override;
    void OnDeselect() override;

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;

  private:
    bool IsMasked() const;
    // Applies a keyboard event; false once the event ended the edit.
    bool Apply(const KeyboardEvent& event);
    // Puts what the content type and the character limit take of `typed` in place of the
    // selection.
    void Insert(std::string_view typed);
    void DeleteSelection();
    void Copy() const;
    // Raises OnValueChanged when the text changes.
    void ChangeText(std::string text);
    void MoveCaret(size_t to, bool extend);
    void EndEdit(bool canceled);
    // Where a word starts before `offset`, ends after it (a masked field has no words).
    size_t WordStartBefore(size_t offset) const;
    size_t WordEndAfter(size_t offset) const;
    void SelectWordAt(size_t offset);
    // The caret's place for a screen point over the field.
    size_t PositionAt(Vector2 screenPoint);
    // What the field shows (masked, with the composition at the caret), each character's
    // advance, and where the caret and the anchor fall in it, as character indices.
    std::vector<float> ShownAdvances(std::string& shown, size_t& caretIndex,
                                     size_t& anchorIndex) const;
    // Shows the text, the placeholder, the caret and the selection as of now.
    void Refresh();
    void Layout(Text& text);
    void EnsureCaretObjects(Text& text);
    void ShowCaret(bool show);

    std::string _text;
    int _contentType = static_cast<int>(ContentType::Standard);
    int _characterLimit = 0;
    std::string _maskCharacter = "*";
    bool _readOnly = false;
    Ref<Text> _textComponent;
    Ref<Graphic> _placeholder;
    Color _caretColor{0.2f, 0.2f, 0.2f, 1};
    // Drawn over the text: light enough to read it through.
    Color _selectionColor{0.66f, 0.81f, 1, 0.4f};
    float _caretBlinkRate = 0.85f;
    Event<std::string> _onValueChanged;
    Event<std::string> _onEndEdit;

    bool _focused = false;
    bool _wasCanceled = false;
    std::string _textWhenFocused;
    size_t _caret = 0;
    size_t _anchor = 0;
    std::string _composition;     // what an input method is composing, not yet typed
    size_t _firstShown = 0;       // the first character in view, as a character index
    float _shownWidth = 0;        // the text component's width the view was laid out for
    bool _dirty = true;           // what is shown is to be laid out again
    double _caretShownSince = 0;  // the blink starts over whenever the caret moves
    double _lastPressTime = -1;   // for telling a double press
    Vector2 _lastPressPosition;
    Ref<Image> _caretImage;
    Ref<Image> _selectionImage;
};

}  // namespace Engine
