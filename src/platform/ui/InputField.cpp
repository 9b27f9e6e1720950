/*
 * Runs a one-line text box: it takes typed, pasted and pointer input while it holds the keyboard
 * and draws the part of the text that fits. Update passes each keyboard event to Apply, which
 * edits through Insert and DeleteSelection or moves the caret; text changes end in ChangeText,
 * which raises onValueChanged. Edits do no drawing but set _dirty, and LateUpdate then lays the
 * field out through Refresh. _anchor and _caret are byte offsets into _text and must stand on
 * character boundaries, while _firstShown and the indices in Layout count shown characters. An
 * edit runs from ActivateInputField to EndEdit, and one field at a time owns the keyboard through
 * KeyboardOwner.
 */
#include "platform/ui/InputField.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/engine/FieldLinks.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TextMetrics.h"
#include "platform/engine/Time.h"
#include "platform/input/Clipboard.h"
#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/Utf8.h"

namespace Engine {
namespace {

// Two presses this close in time and place are a double press.
constexpr double kDoublePressSeconds = 0.5;
constexpr float kDoublePressDistance = 10;
// Also the least width Layout gives the selection's image.
constexpr float kCaretWidth = 2;

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}
bool IsSpace(char32_t c) {
    return c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
// Letters of the Latin, Greek and Cyrillic scripts: what names and words are written in here.
bool IsLetter(char32_t c) {
    // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the accented Latin
    // letters.
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x3FF) ||
           (c >= 0x400 && c <= 0x52F) || (c >= 0x1E00 && c <= 0x1EFF);
}
bool IsWordCharacter(char32_t c) {
    return IsLetter(c) || IsDigit(c) || c == U'_';
}

// Whether the content type takes `c` inserted at byte `at` of `text` (what the text holds with
// the selection taken out and what was taken of the same insertion so far).
bool Accepts(InputField::ContentType type, const std::string& text, size_t at, char32_t c) {
    using Type = InputField::ContentType;
    if (IsControl(c))
        return false;  // one line: no breaks, tabs or other control characters
    // Nothing may go in front of a leading minus. With "-5", a 3 at byte 0 is refused, while at
    // byte 1 it gives "-35".
    const bool beforeSign = at == 0 && !text.empty() && text.front() == '-';
    switch (type) {
        case Type::Standard:
        case Type::Password:
            return true;
        case Type::IntegerNumber:
            if (c == U'-')
                return at == 0 && !beforeSign;
            return IsDigit(c) && !beforeSign;
        case Type::DecimalNumber:
            if (c == U'-')
                return at == 0 && !beforeSign;
            // One point per number, wherever it stands. A point may come first, so ".5" can be
            // typed.
            if (c == U'.')
                return text.find('.') == std::string::npos && !beforeSign;
            return IsDigit(c) && !beforeSign;
        case Type::Pin:
            return IsDigit(c);
        case Type::Alphanumeric:
            return IsLetter(c) || IsDigit(c);
        case Type::Name:
            return IsLetter(c) || c == U' ' || c == U'\'' || c == U'-';
        case Type::EmailAddress:
            if (c == U'@')
                return text.find('@') == std::string::npos;
            return !IsSpace(c) &&
                   std::u32string_view(U"()<>[]\\,;:\"").find(c) == std::u32string_view::npos;
    }
    return false;
}

// The character at `offset` as its own bytes; empty for a malformed byte, which is left out.
std::string_view CharacterAt(std::string_view text, size_t offset) {
    const size_t next = Utf8::Next(text, offset);
    const std::string_view bytes = text.substr(offset, next - offset);
    // Utf8::At gives U+FFFD for a malformed byte and for a real U+FFFD alike, so the bytes
    // themselves tell the two apart.
    if (Utf8::At(text, offset) == U'\uFFFD' && bytes != "\xEF\xBF\xBD")
        return {};
    return bytes;
}

// The field that has the keyboard: one at a time, whether an event system selects them or code
// activates them.
Ref<InputField>& KeyboardOwner() {
    static Ref<InputField> owner;
    return owner;
}

bool ShiftHeld() {
    return Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
}

}  // namespace

void InputField::SetText(std::string text) {
    // Taken as if typed into an empty field, so the text holds only what the field accepts.
    std::string accepted;
    Take(accepted, 0, text);
    // A field being edited keeps its caret place as far as the new text reaches; one at rest gets
    // it at the end. SetSelection below then moves it to a character boundary, since the old
    // offset may fall inside a character of the new text.
    const size_t caret = _focused ? std::min(_caret, accepted.size()) : accepted.size();
    ChangeText(std::move(accepted));
    SetSelection(caret, caret);
}

void InputField::SetContentType(ContentType type) {
    // Text already held stays as it is; the new type judges what is inserted from now on.
    _contentType = static_cast<int>(type);
    // Text input is started again because it is told whether the field is masked, which the new
    // type may change.
    if (_focused)
        Input::StartTextInput(IsMasked());
    _dirty = true;
}

void InputField::SetCharacterLimit(int limit) {
    // 0 stands for no limit, and negative values become 0.
    _characterLimit = std::max(0, limit);
    // The limit counts characters, not bytes. SetText takes the text in again from its start and
    // stops at the limit, so "abcdef" under a limit of 4 becomes "abcd" and onValueChanged is
    // raised.
    if (_characterLimit > 0 && Utf8::Count(_text) > static_cast<size_t>(_characterLimit))
        SetText(_text);
}

void InputField::SetMaskCharacter(std::string character) {
    _maskCharacter = std::move(character);
    _dirty = true;
}

void InputField::SetTextComponent(Text* text) {
    _textComponent = text;
    _dirty = true;
}

void InputField::SetPlaceholder(Graphic* placeholder) {
    _placeholder = placeholder;
    _dirty = true;
}

void InputField::ActivateInputField() {
    if (_focused || !IsInteractable())
        return;
    // The other field ends its edit before this one takes over. Its EndEdit stops text input and
    // may clear the event system's selection, which would undo the steps below if it came after
    // them.
    if (InputField* other = KeyboardOwner().Get(); other && other != this)
        other->DeactivateInputField();
    KeyboardOwner() = this;
    // Set before SetSelectedObject is called, so that a call coming back through OnSelect returns
    // at the first check.
    _focused = true;
    _wasCanceled = false;
    // Kept for Escape: EndEdit puts this text back when the edit is canceled.
    _textWhenFocused = _text;
    // The whole text starts out selected, so typing replaces it. A press sets its own caret right
    // after this, in OnPointerDown.
    _anchor = 0;
    _caret = _text.size();
    _caretShownSince = Time::UnscaledTime();
    _dirty = true;
    Input::StartTextInput(IsMasked());
    if (EventSystem* events = EventSystem::Current())
        events->SetSelectedObject(Owner());
}

void InputField::DeactivateInputField() {
    EndEdit(false);
}

// Both ends are byte offsets and are moved to character boundaries here. Restarting the blink time
// shows the caret at once after a move instead of leaving it in a hidden phase.
void InputField::SetSelection(size_t anchor, size_t caret) {
    _anchor = Utf8::Boundary(_text, anchor);
    _caret = Utf8::Boundary(_text, caret);
    _caretShownSince = Time::UnscaledTime();
    _dirty = true;
}

std::string_view InputField::SelectedText() const {
    // The anchor may lie on either side of the caret, so the ends are put in order first.
    const size_t from = std::min(_anchor, _caret), to = std::max(_anchor, _caret);
    return std::string_view(_text).substr(from, to - from);
}

void InputField::OnPointerDown(const PointerEventData& eventData) {
    if (!IsInteractable())
        return;
    // Read before ActivateInputField, which sets _focused.
    const bool wasFocused = _focused;
    ActivateInputField();
    const size_t at = PositionAt(eventData.position);
    const double now = Time::UnscaledTime();
    // Both presses of a double press land while the field keeps the keyboard: a press just
    // after the edit ended starts over.
    const bool doublePress =
        wasFocused && _lastPressTime >= 0 && now - _lastPressTime <= kDoublePressSeconds &&
        (eventData.position - _lastPressPosition).Magnitude() <= kDoublePressDistance;
    if (doublePress) {
        SelectWordAt(at);
        _lastPressTime = -1;  // a third press starts over
        return;
    }
    _lastPressTime = now;
    _lastPressPosition = eventData.position;
    // With Shift the old anchor stays and the selection reaches to the press. On a field that was
    // not focused the anchor is the one activation has just set, so Shift is not heeded there.
    SetSelection(wasFocused && ShiftHeld() ? _anchor : at, at);
}

void InputField::OnDrag(const PointerEventData& eventData) {
    if (_focused)
        SetSelection(_anchor, PositionAt(eventData.position));
}

void InputField::OnSelect() {
    ActivateInputField();
}

void InputField::OnDeselect() {
    DeactivateInputField();
}

void InputField::VisitOwnFields(FieldVisitor& visitor) {
    VisitSelectableFields(visitor);
    // Values are written through the setters, so text read from fields passes the same checks as
    // typed text and raises onValueChanged when it differs.
    visitor.Property("text",
                     {[this] { return FieldValue(_text); },
                      [this](const FieldValue& value) { SetText(std::get<std::string>(value)); }});
    visitor.Property("contentType",
                     {[this] { return FieldValue(_contentType); },
                      [this](const FieldValue& value) {
                          const int type = std::get<int>(value);
                          // Checked before the cast, because _contentType is stored as a plain int
                          // and Accepts has no case for other values.
                          if (type < 0 || type > static_cast<int>(ContentType::Pin))
                              throw FormatException("contentType is not a content type");
                          SetContentType(static_cast<ContentType>(type));
                      }});
    visitor.Property("characterLimit", {[this] { return FieldValue(_characterLimit); },
                                        [this](const FieldValue& value) {
                                            SetCharacterLimit(std::get<int>(value));
                                        }});
    visitor.Field("maskCharacter", &_maskCharacter);
    visitor.Field("readOnly", &_readOnly);
    visitor.Field("caretColor", &_caretColor);
    visitor.Field("selectionColor", &_selectionColor);
    visitor.Field("caretBlinkRate", &_caretBlinkRate);
    visitor.Reference("textComponent", ReferenceTo(&_textComponent));
    visitor.Reference("placeholder", ReferenceTo(&_placeholder));
    visitor.EventField("onValueChanged", EventOf(_onValueChanged));
    visitor.EventField("onEndEdit", EventOf(_onEndEdit));
    visitor.Method("ActivateInputField", MethodOf(this, &InputField::ActivateInputField));
    visitor.Method("DeactivateInputField", MethodOf(this, &InputField::DeactivateInputField));
    visitor.Method("SetText", MethodOf(this, &InputField::SetText));
}

void InputField::OnDisable() {
    // Does nothing when no edit is running, hence the separate call that hides the images.
    EndEdit(false);
    ShowCaret(false);
}

void InputField::Update() {
    if (!_focused)
        return;
    if (!IsInteractable()) {
        DeactivateInputField();
        return;
    }
    // An input method's composition shows in a field that shows what is typed.
    const std::string& composing = Input::CompositionString();
    // A masked field does not take over the composition, which would otherwise reach the shown
    // text before it is committed.
    if (!IsMasked() && composing != _composition) {
        _composition = composing;
        _dirty = true;
    }
    for (const KeyboardEvent& event : Input::KeyboardEvents()) {
        // False means that the edit has ended, so the frame's remaining events are not applied to
        // a field that gave up the keyboard.
        if (!Apply(event))
            break;
    }
}

void InputField::LateUpdate() {
    Refresh();
}

bool InputField::IsMasked() const {
    const ContentType type = GetContentType();
    return type == ContentType::Password || type == ContentType::Pin;
}

bool InputField::Apply(const KeyboardEvent& event) {
    // An event without a key carries typed text. Key events for plain letters fall through the
    // switches below without effect.
    if (event.key == KeyCode::None) {
        Insert(event.text);
        return true;
    }
    const size_t from = std::min(_anchor, _caret), to = std::max(_anchor, _caret);
    const bool selection = from != to;
    switch (event.key) {
        case KeyCode::Return:
        case KeyCode::KeypadEnter:
            EndEdit(false);
            return false;
        case KeyCode::Escape:
            EndEdit(true);
            return false;
        case KeyCode::Backspace:
            // With nothing selected, the anchor moves over the character or word before the caret,
            // so that DeleteSelection handles both cases. In "foo bar" with the caret at 7, Ctrl
            // makes the range 4 to 7.
            if (!selection)
                _anchor = event.control ? WordStartBefore(_caret) : Utf8::Previous(_text, _caret);
            DeleteSelection();
            return true;
        case KeyCode::Delete:
            if (!selection)
                _anchor = event.control ? WordEndAfter(_caret) : Utf8::Next(_text, _caret);
            DeleteSelection();
            return true;
        case KeyCode::LeftArrow:
            // Without Shift, an arrow drops the selection and puts the caret at its edge on that
            // side, not one character further.
            if (selection && !event.shift)
                MoveCaret(from, false);
            else
                MoveCaret(event.control ? WordStartBefore(_caret) : Utf8::Previous(_text, _caret),
                          event.shift);
            return true;
        case KeyCode::RightArrow:
            if (selection && !event.shift)
                MoveCaret(to, false);
            else
                MoveCaret(event.control ? WordEndAfter(_caret) : Utf8::Next(_text, _caret),
                          event.shift);
            return true;
        case KeyCode::Home:
        case KeyCode::UpArrow:
            MoveCaret(0, event.shift);
            return true;
        case KeyCode::End:
        case KeyCode::DownArrow:
            MoveCaret(_text.size(), event.shift);
            return true;
        default:
            break;
    }
    if (!event.control)
        return true;
    switch (event.key) {
        case KeyCode::A:
            SetSelection(0, _text.size());
            break;
        case KeyCode::C:
            Copy();
            break;
        case KeyCode::X:
            // Masked fields are left out because Copy does nothing for them, and cutting would
            // lose the text without a copy.
            if (!IsMasked() && !_readOnly && selection) {
                Copy();
                DeleteSelection();
            }
            break;
        case KeyCode::V:
            Insert(Clipboard::GetText());
            break;
        default:
            break;
    }
    return true;
}

void InputField::Insert(std::string_view typed) {
    if (_readOnly || typed.empty())
        return;
    // The selection is taken out before Take runs, so its characters free room under the limit.
    // With a limit of 5 and "ell" selected in "hello", "ho" remains and three new characters fit.
    const size_t from = std::min(_anchor, _caret), to = std::max(_anchor, _caret);
    std::string text = _text.substr(0, from) + _text.substr(to);
    const size_t at = Take(text, from, typed);
    if (at == from && from == to)
        return;  // nothing taken and nothing replaced
    // Set before ChangeText, so listeners of onValueChanged find the caret after the inserted
    // text. SetSelection repeats it afterwards, as a listener may have changed the text or the
    // selection.
    _anchor = _caret = at;
    ChangeText(std::move(text));
    SetSelection(at, at);
}

// Inserts the acceptable characters of `typed` into `text` at byte `at` and returns the offset
// after the last one taken. Each is judged against the text including those taken before it:
// "1.2.3" put into an empty decimal field gives "1.23", since the second point finds the first.
size_t InputField::Take(std::string& text, size_t at, std::string_view typed) const {
    size_t count = Utf8::Count(text);
    for (size_t i = 0; i < typed.size(); i = Utf8::Next(typed, i)) {
        // The count covers the whole text, not just the insertion. It cannot fall within the loop,
        // so the rest of the input is dropped.
        if (_characterLimit > 0 && count >= static_cast<size_t>(_characterLimit))
            break;
        const std::string_view character = CharacterAt(typed, i);
        if (character.empty() || !Accepts(GetContentType(), text, at, Utf8::At(typed, i)))
            continue;
        text.insert(at, character);
        at += character.size();
        ++count;
    }
    return at;
}

void InputField::DeleteSelection() {
    if (_readOnly)
        return;
    const size_t from = std::min(_anchor, _caret), to = std::max(_anchor, _caret);
    if (from == to)
        return;
    std::string text = _text;
    text.erase(from, to - from);
    // Set before ChangeText for the same reason as in Insert: its listeners should see a caret
    // that fits the shorter text.
    _anchor = _caret = from;
    ChangeText(std::move(text));
    SetSelection(from, from);
}

void InputField::Copy() const {
    // A password never leaves its field.
    if (!IsMasked() && _anchor != _caret)
        Clipboard::SetText(std::string(SelectedText()));
}

void InputField::ChangeText(std::string text) {
    // An unchanged text raises no event, which also ends the chain when a listener sets the same
    // text again.
    if (text == _text)
        return;
    _text = std::move(text);
    // These limits keep the offsets inside the text but not on character boundaries; the callers
    // set the final places afterwards.
    _anchor = std::min(_anchor, _text.size());
    _caret = std::min(_caret, _text.size());
    _dirty = true;
    // Raised last, when the text and the offsets agree, because a listener may call back into the
    // field.
    _onValueChanged.Raise(_text);
}

void InputField::MoveCaret(size_t to, bool extend) {
    SetSelection(extend ? _anchor : to, to);
}

void InputField::EndEdit(bool canceled) {
    if (!_focused)
        return;
    // Cleared first, so that a call coming back through OnDeselect returns at once and onEndEdit
    // is not raised twice for one edit.
    _focused = false;
    _wasCanceled = canceled;
    _composition.clear();
    // Text input is stopped only by its owner; otherwise a field ending late would take the
    // keyboard from another.
    if (KeyboardOwner().Get() == this) {
        KeyboardOwner().Reset();
        Input::StopTextInput();
    }
    // Taken out of the member before any listener runs, as a listener may start a new edit that
    // saves its own text there.
    std::string restored = std::exchange(_textWhenFocused, {});
    // The old text goes back without passing Take again. If it differs, onValueChanged is raised
    // before onEndEdit.
    if (canceled)
        ChangeText(std::move(restored));
    _anchor = _caret = _text.size();
    _dirty = true;
    ShowCaret(false);
    // The selection is cleared only while it is still this object's, so one that has moved to
    // another object is left alone.
    if (EventSystem* events = EventSystem::Current(); events && events->SelectedObject() == Owner())
        events->SetSelectedObject(nullptr);
    _onEndEdit.Raise(_text);
}

size_t InputField::WordStartBefore(size_t offset) const {
    if (IsMasked())
        return 0;  // a password's words are not to be told apart
    // First over what is not a word, then over the word itself. In "foo bar", 7 leads to 4, and 4
    // leads over the space to 0.
    while (offset > 0 && !IsWordCharacter(Utf8::At(_text, Utf8::Previous(_text, offset))))
        offset = Utf8::Previous(_text, offset);
    while (offset > 0 && IsWordCharacter(Utf8::At(_text, Utf8::Previous(_text, offset))))
        offset = Utf8::Previous(_text, offset);
    return offset;
}

size_t InputField::WordEndAfter(size_t offset) const {
    if (IsMasked())
        return _text.size();
    // The mirror of WordStartBefore: in "foo bar", 0 leads to 3, and 3 leads over the space to 7.
    while (offset < _text.size() && !IsWordCharacter(Utf8::At(_text, offset)))
        offset = Utf8::Next(_text, offset);
    while (offset < _text.size() && IsWordCharacter(Utf8::At(_text, offset)))
        offset = Utf8::Next(_text, offset);
    return offset;
}

void InputField::SelectWordAt(size_t offset) {
    // Selecting everything keeps a double press from showing where the words of a masked text
    // begin and end.
    if (IsMasked()) {
        SetSelection(0, _text.size());
        return;
    }
    size_t start = offset, end = offset;
    // The offset lies between two characters, so both sides are tried. In "foo bar", 5 selects 4
    // to 7, and 3, right after the first word, selects 0 to 3.
    while (start > 0 && IsWordCharacter(Utf8::At(_text, Utf8::Previous(_text, start))))
        start = Utf8::Previous(_text, start);
    while (end < _text.size() && IsWordCharacter(Utf8::At(_text, end)))
        end = Utf8::Next(_text, end);
    if (start == end)  // not on a word: the character pressed
        end = Utf8::Next(_text, end);
    SetSelection(start, end);
}

// Builds the line as it is drawn, with the composition standing at the caret, and returns one
// width for each character. Both indices count characters in that line, so they can be used on the
// widths directly.
std::vector<float> InputField::ShownAdvances(std::string& shown, size_t& caretIndex,
                                             size_t& anchorIndex) const {
    const int size = _textComponent ? _textComponent->FontSize() : 14;
    std::vector<float> advances;
    shown.clear();
    caretIndex = anchorIndex = 0;
    const auto add = [&](std::string_view character) {
        // Masked text is measured by its mask as well, so the widths tell nothing about the
        // characters behind it.
        const std::string_view drawn = IsMasked() ? std::string_view(_maskCharacter) : character;
        shown += drawn;
        advances.push_back(drawn.empty() ? 0 : TextMetrics::Advance(Utf8::At(drawn, 0), size));
    };
    const auto addAll = [&](std::string_view text) {
        for (size_t i = 0; i < text.size(); i = Utf8::Next(text, i))
            add(text.substr(i, Utf8::Next(text, i) - i));
    };
    const size_t caret = _focused ? _caret : _text.size();
    addAll(std::string_view(_text).substr(0, caret));
    addAll(_composition);
    caretIndex = advances.size();
    addAll(std::string_view(_text).substr(caret));
    const size_t anchorChars = Utf8::Count(std::string_view(_text).substr(0, _anchor));
    // An anchor after the caret is pushed right by the composition. With "abcd", caret 2, anchor 4
    // and "xy" being composed, the caret index is 4 and the anchor index 6.
    anchorIndex = _anchor <= caret ? anchorChars : anchorChars + Utf8::Count(_composition);
    return advances;
}

size_t InputField::PositionAt(Vector2 screenPoint) {
    Text* text = _textComponent.Get();
    if (!text)
        return _caret;
    const float x = screenPoint.x - text->GetRectTransform().ScreenRect().x;
    const int size = text->FontSize();
    float pen = 0;
    size_t offset = Utf8::OffsetOf(_text, _firstShown);
    while (offset < _text.size()) {
        const float advance = TextMetrics::Advance(
            IsMasked() ? Utf8::At(_maskCharacter, 0) : Utf8::At(_text, offset), size);
        // The middle of a character decides between the offsets before and after it. With widths
        // of 10, x = 14 passes the first character (middle 5) and stops at the second (middle 15),
        // giving the offset between them.
        if (x < pen + advance / 2)
            break;
        pen += advance;
        offset = Utf8::Next(_text, offset);
    }
    return offset;
}

void InputField::Refresh() {
    Text* text = _textComponent.Get();
    if (Graphic* placeholder = _placeholder.Get()) {
        const bool show = _text.empty() && _composition.empty();
        if (placeholder->Enabled() != show)
            placeholder->SetEnabled(show);
    }
    if (!text)
        return;
    const float width = text->GetRectTransform().Size().x;
    // The width is compared as well, because a resize of the text's rectangle does not set _dirty.
    if (_dirty || width != _shownWidth) {
        _dirty = false;
        _shownWidth = width;
        Layout(*text);
    }
    if (!_focused)
        return;
    const bool selection = _anchor != _caret;
    const double since = Time::UnscaledTime() - _caretShownSince;
    // The caret shows for the first half of each blink period: at a rate of 2 it is on for 0.25 s,
    // then off for 0.25 s. A rate of 0 or less keeps it on.
    const bool blinkOn = _caretBlinkRate <= 0 || std::fmod(since * _caretBlinkRate, 1.0) < 0.5;
    ShowCaret(!selection && blinkOn && !_readOnly);
    if (Image* highlight = _selectionImage.Get())
        highlight->SetEnabled(selection);
}

// Chooses the run of characters that fits the width and holds the caret, gives it to the text
// component, then places the caret and the selection over it.
void InputField::Layout(Text& text) {
    std::string shown;
    size_t caretIndex = 0, anchorIndex = 0;
    const std::vector<float> advances = ShownAdvances(shown, caretIndex, anchorIndex);
    const auto widthOf = [&](size_t from, size_t to) {
        float sum = 0;
        for (size_t i = from; i < to && i < advances.size(); ++i)
            sum += advances[i];
        return sum;
    };
    const size_t count = advances.size();
    if (!_focused) {
        _firstShown = 0;  // a field at rest shows its text from the start
    } else {
        // The window moves no further than it must: left to a caret before it, or right until the
        // caret fits. With widths of 10, a field of 50 and the caret after 8 characters, it starts
        // at 3. If the text then shrinks to 6 characters with the caret at its end, the loop below
        // brings the start back to 1, where 50 is filled again.
        _firstShown = std::min(_firstShown, caretIndex);
        while (_firstShown < caretIndex && widthOf(_firstShown, caretIndex) > _shownWidth)
            ++_firstShown;
        // Room at the end (the text got shorter) is filled from the left.
        while (_firstShown > 0 && widthOf(_firstShown - 1, count) <= _shownWidth)
            --_firstShown;
    }
    size_t lastShown = _firstShown;
    // Whole characters only; one that would cross the right edge is left out.
    for (float pen = 0; lastShown < count && pen + advances[lastShown] <= _shownWidth;)
        pen += advances[lastShown++];
    // Taken from `shown`, not _text: a mask or a composition makes their byte offsets differ.
    const size_t begin = Utf8::OffsetOf(shown, _firstShown);
    const size_t end = Utf8::OffsetOf(shown, lastShown);
    std::string visible = shown.substr(begin, end - begin);
    if (visible != text.GetText())
        text.SetText(std::move(visible));
    if (!_focused)
        return;
    EnsureCaretObjects(text);
    const float lineHeight =
        std::min(TextMetrics::LineHeight(text.FontSize()), text.GetRectTransform().Size().y);
    // The caret and the selection stand on the shown line where the text's alignment puts it.
    const int alignment = static_cast<int>(text.Alignment());
    // The alignment is read as a grid with three values to a row: dividing by 3 gives the row, the
    // remainder the place along the line. Value 4 gives row 0.5 and half the slack, so a text 40
    // wide in a field of 100 starts at 30.
    const float row = alignment < 3 ? 1.0f : alignment < 6 ? 0.5f : 0.0f;
    const float slack = std::max(0.0f, _shownWidth - widthOf(_firstShown, lastShown));
    const float lineStart = alignment % 3 == 0 ? 0.0f : alignment % 3 == 1 ? slack / 2 : slack;
    const auto place = [&](Image* image, float from, float to) {
        if (!image)
            return;
        RectTransform& rect = image->GetRectTransform();
        // Anchors and pivot share one point, so the position is measured from there and the size
        // delta is the full size.
        rect.SetAnchorMin({0, row});
        rect.SetAnchorMax({0, row});
        rect.SetPivot({0, row});
        rect.SetAnchoredPosition({std::round(lineStart + from), 0});
        rect.SetSizeDelta({std::max(to - from, kCaretWidth), lineHeight});
    };
    // An end outside the window is drawn at its edge: with characters 3 to 8 shown, an anchor at 0
    // starts the highlight at 3. lastShown starts out from _firstShown, so the bounds are in the
    // order std::clamp requires.
    const size_t caret = std::clamp(caretIndex, _firstShown, lastShown);
    const float caretX = widthOf(_firstShown, caret);
    place(_caretImage.Get(), caretX - kCaretWidth / 2, caretX + kCaretWidth / 2);
    const size_t anchor = std::clamp(anchorIndex, _firstShown, lastShown);
    place(_selectionImage.Get(), widthOf(_firstShown, std::min(caret, anchor)),
          widthOf(_firstShown, std::max(caret, anchor)));
    if (_caretImage)
        _caretImage->SetColor(_caretColor);
    if (_selectionImage)
        _selectionImage->SetColor(_selectionColor);
}

void InputField::EnsureCaretObjects(Text& text) {
    const auto make = [&](Ref<Image>& image, const char* name) {
        // Images already under this text are kept, so Layout can call this each time. They are
        // made anew when the field is given a text on another object.
        if (image && image->Owner()->Parent() == text.Owner())
            return;
        SceneObject* object = SceneObject::Create(name, text.Owner());
        RectTransform::Of(*object);  // placed on the line by Layout
        image = object->AddComponent<Image>();
        // Presses go past these images instead of being caught by them.
        image->SetRaycastTarget(false);
        image->SetEnabled(false);
    };
    make(_selectionImage, "Selection");
    make(_caretImage, "Caret");
}

void InputField::ShowCaret(bool show) {
    if (Image* caret = _caretImage.Get(); caret && caret->Enabled() != show)
        caret->SetEnabled(show);
    // While the field is focused, Refresh decides about the highlight, so a caret in its hidden
    // blink phase leaves it alone.
    if (!show && !_focused) {
        if (Image* highlight = _selectionImage.Get())
            highlight->SetEnabled(false);
    }
}

}  // namespace Engine
