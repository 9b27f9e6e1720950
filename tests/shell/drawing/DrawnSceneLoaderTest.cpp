// The shipped loader scene drawn by a real OpenGL context (llvmpipe, headless) at a phone's and
// a tablet's size, in each shipped language: what a user reads and taps must be drawn in the
// right language, inside the screen and clear of each other. Each case's frame is written as
// a PNG under the build's tests/screens folder, to be looked at.
#include <gtest/gtest.h>

#include "ScreenComponents.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "localisation/InvariantCase.h"
#include "localisation/LanguageManager.h"
#include "platform/engine/Application.h"
#include "platform/engine/GUI.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/input/Input.h"
#include "platform/net/Reachability.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/screens/ScreenFiles.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "shell/GifLoadingIndicatorManager.h"
#include "shell/MessageBoxPanelController.h"
#include "shell/QuillmereWebsite.h"
#include "shell/ScrollListViewElementScript.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "utilities/DeviceUtils.h"

namespace {

using Engine::Color;
using Engine::FrameImage;
using Engine::GUI;
using Engine::Rect;
using Engine::SceneObject;

const std::filesystem::path kData = QUILLMERE_SOURCE_DIR "/data";
// Short frames to set a case up; the frames a case compares with each other take no time, so
// the loading animation (20 frames a second) shows the same frame in each.
constexpr double kFrameSeconds = 0.01;

// --- Devices, panels and cases -------------------------------------------------------------------

// Where the loading overlay's parts go, in pixels from the top left.
struct OverlayLayout {
    Rect animation, text, bar;
};

struct Device {
    const char* name;
    int width, height;
    float dpi;
    const char* layout;  // the loader scene's layout made for it
    float scale;         // that layout's pixels a unit
    OverlayLayout overlay;
};

// A phone scales the layout made for 1080 x 1920 with its width; its overlay: the animation 216
// pixels square centred at (540, 960), the text box 162 x 46.29 with its middle at 274, the bar
// 918 x 38.4 with its top at 384.
const Device kPhone{
    "phone",
    1080,
    1920,
    420,
    "PhoneLayout",
    1.0f,
    {{432, 852, 216, 216}, {459, 274 - 23.142857f, 162, 46.285714f}, {81, 384, 918, 38.4f}}};
// A tablet (a 9.7-inch diagonal) scales its layout with the height, 1920 units of it; its
// overlay takes 0.15 of the width for the animation, 0.1 for the text (7 times as wide as
// high), 0.6 for the bar, 0.01 of the height for the bar's height.
// The loader scene turns the screen to portrait, so the tablet stands 1536 x 2048.
const Device kTablet{"tablet",
                     1536,
                     2048,
                     264,
                     "TabletLayout",
                     2048.0f / 1920.0f,
                     {{652.8f, 908.8f, 230.4f, 230.4f},
                      {691.2f, 292 - 10.971428f, 153.6f, 21.942857f},
                      {307.2f, 409.6f, 921.6f, 20.48f}}};

enum class Panel { Home, ModelSelector, MessageBox, LoadingOverlay };

struct Case {
    const Device* device;
    Engine::SystemLanguage language;
    Panel panel;
};

const char* PanelName(Panel panel) {
    switch (panel) {
        case Panel::Home:
            return "home";
        case Panel::ModelSelector:
            return "models";
        case Panel::MessageBox:
            return "message";
        case Panel::LoadingOverlay:
            return "loading";
    }
    return "";
}

std::string CaseName(const Case& c) {
    return std::string(c.device->name) + "_" + Engine::ToString(c.language) + "_" +
           PanelName(c.panel);
}

// The model names the list shows, newest first, a long one among them.
const std::vector<std::string> kModelNames = {"bath", "Appartamento_Milano_Centro_2024", "office"};

// The translation file of the language, read here on its own: key to text.
std::map<std::string, std::string> Translations(Engine::SystemLanguage language) {
    std::ifstream file(kData / "i18n" / (Engine::ToString(language) + ".json"));
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::map<std::string, std::string> phrases;
    for (const nlohmann::json& phrase : nlohmann::json::parse(text))
        phrases.emplace(phrase.at("key"), phrase.at("translation"));
    return phrases;
}

// --- Frames --------------------------------------------------------------------------------------

// A box of pixels, from the top left, edges included.
struct Pixels {
    int count = 0, left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    void Add(int x, int y) {
        ++count;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    float CentreX() const { return (left + right + 1) / 2.0f; }
    float CentreY() const { return (top + bottom + 1) / 2.0f; }
};

std::ostream& operator<<(std::ostream& out, const Pixels& p) {
    return out << p.count << " pixels in x " << p.left << ".." << p.right << ", y " << p.top << ".."
               << p.bottom;
}
std::string Describe(const Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
           " x " + std::to_string(r.height) + ")";
}

bool Differ(Color a, Color b, float threshold = 0.1f) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)}) > threshold;
}

// What one frame has that the other lacks: the pixels that differ.
Pixels Changed(const FrameImage& with, const FrameImage& without) {
    Pixels changed;
    for (int y = 0; y < with.height; ++y) {
        for (int x = 0; x < with.width; ++x) {
            if (Differ(with.Pixel(x, y), without.Pixel(x, y)))
                changed.Add(x, y);
        }
    }
    return changed;
}

// Whether the frame is one colour over the box, give or take its pictures' shading: what a
// text stands on, so that nothing else is drawn under its letters.
bool Plain(const FrameImage& frame, const Pixels& box) {
    if (!box.count)
        return false;
    const Color first = frame.Pixel(box.left, box.top);
    for (int y = box.top; y <= box.bottom; ++y) {
        for (int x = box.left; x <= box.right; ++x) {
            if (Differ(frame.Pixel(x, y), first))
                return false;
        }
    }
    return true;
}

bool Inside(const Pixels& p, const Rect& r, float slack = 1) {
    return p.count > 0 && p.left >= r.x - slack && p.right + 1 <= r.x + r.width + slack &&
           p.top >= r.y - slack && p.bottom + 1 <= r.y + r.height + slack;
}
bool Inside(const Rect& inner, const Rect& outer, float slack = 0.5f) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
           inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}
bool Overlap(const Rect& a, const Rect& b, float slack = 0.5f) {
    return a.x + a.width > b.x + slack && b.x + b.width > a.x + slack &&
           a.y + a.height > b.y + slack && b.y + b.height > a.y + slack;
}
bool Overlap(const Pixels& a, const Pixels& b) {
    return a.count && b.count && a.left <= b.right && b.left <= a.right && a.top <= b.bottom &&
           b.top <= a.bottom;
}

void ExpectRect(const Rect& actual, const Rect& expected, const char* what) {
    constexpr float kRounding = 1e-3f;  // the float arithmetic of the layout, nothing more
    EXPECT_NEAR(actual.x, expected.x, kRounding) << what;
    EXPECT_NEAR(actual.y, expected.y, kRounding) << what;
    EXPECT_NEAR(actual.width, expected.width, kRounding) << what;
    EXPECT_NEAR(actual.height, expected.height, kRounding) << what;
}

// --- The fixture ---------------------------------------------------------------------------------

// A text the case must show, and the object that shows it.
struct Label {
    SceneObject* object;
    std::string text;
};

// Controls that must lie inside `within` (the screen when null) and clear of each other.
struct Group {
    std::string name;
    SceneObject* within;
    std::vector<SceneObject*> members;
};

// The loader scene on an Android device of the case's screen and language, on its first start
// (the language stored from the device's), drawn into a headless OpenGL screen of that size.
class DrawnSceneLoader : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        const Case& c = GetParam();
        const Device& d = *c.device;
        Quillmere::Player::RegisterScreenComponentTypes();
        Engine::Application::SetPlatform(Engine::RuntimePlatform::Android);
        // The device reads its font from the packaged folder when it opens.
        Engine::Application::SetPackagedDataPath(kData.string());
        Engine::Application::SetPersistentDataPath(storage.Path());
        Engine::Application::SetSystemLanguage(c.language);
        Engine::Preferences::Reload();
        Engine::Reachability::SetOverride(
            Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        Engine::ScreenFiles::RegisterFolder(kData);
        try {
            device = Engine::OpenHeadlessDevice(d.width, d.height);
        } catch (const std::exception& error) {
            GTEST_SKIP() << "No headless OpenGL context can be made here: " << error.what();
        }
        engine.Runtime().AddSubsystem(device.get());
        Engine::Screen::SetDpi(d.dpi);
        Corvane::Core::DeviceUtils::DeviceDiagonalSizeInInches(true);
        // The tables of this case's language. On a phone the app reads its translation files
        // through web requests, as from the app package, while the engine reads the screens,
        // pictures and animations from the packaged folder.
        Engine::Application::SetPackagedDataPath("file://" QUILLMERE_SOURCE_DIR "/data");
        Corvane::Core::LanguageManager::Instance()->ReloadTranslations(false);
        Engine::Application::SetPackagedDataPath(kData.string());
        phrases = Translations(c.language);

        Engine::SceneManager::LoadScene("SceneLoader");
        engine.Frames(2, kFrameSeconds);
        ASSERT_NE(Find(""), nullptr) << d.layout << " is not in the loader scene";
        ShowPanel(c.panel);
        engine.Frames(3, kFrameSeconds);  // laid out, and the entries' layout rebuilt
    }
    void TearDown() override {
        if (device)
            engine.Runtime().RemoveSubsystem(device.get());
    }

    const Device& Dev() const { return *GetParam().device; }
    std::string Phrase(const std::string& key) const {
        const auto found = phrases.find(key);
        EXPECT_NE(found, phrases.end()) << key;
        return found == phrases.end() ? key : found->second;
    }

    // The object at the path of names under the device's layout ("" for the layout itself), or
    // under a root of the scene when `root` is given.
    SceneObject* Find(const std::string& path, const std::string& root = "") const {
        const std::string from = root.empty() ? Dev().layout : root;
        SceneObject* found = nullptr;
        for (SceneObject* candidate : Engine::SceneManager::GetActiveScene().GetRootObjects()) {
            if (candidate->Name() == from)
                found = candidate;
        }
        size_t start = 0;
        while (found && start < path.size()) {
            const size_t slash = std::min(path.find('/', start), path.size());
            const std::string step = path.substr(start, slash - start);
            SceneObject* next = nullptr;
            for (size_t i = 0; i < found->ChildCount(); ++i) {
                if (found->Child(i)->Name() == step)
                    next = found->Child(i);
            }
            found = next;
            start = slash + 1;
        }
        EXPECT_NE(found, nullptr) << from << "/" << path;
        return found;
    }
    SceneObject* Form(const std::string& name) const { return Find("Home/Content/Form/" + name); }
    static SceneObject* Child(SceneObject* parent, const std::string& name) {
        for (size_t i = 0; i < parent->ChildCount(); ++i) {
            if (parent->Child(i)->Name() == name)
                return parent->Child(i);
        }
        ADD_FAILURE() << parent->Name() << " has no " << name;
        return parent;
    }
    static Rect Box(SceneObject* object) { return Engine::RectTransform::Of(*object).GUIRect(); }
    Rect ScreenBox() const {
        return {0, 0, static_cast<float>(Dev().width), static_cast<float>(Dev().height)};
    }

    // The panel as the loader shows it, over what it shows it over.
    void ShowPanel(Panel panel) {
        // The splash and the loader's overlay go once the loader has started (here it has no
        // cloud to start); the overlay starts the loader over it.
        if (panel != Panel::LoadingOverlay) {
            Find("Splash")->SetActive(false);
            Find("", "LoadingIndicator")
                ->GetComponent<GifLoadingIndicatorManager>()
                ->HideLoadingIndicator();
        }
        switch (panel) {
            case Panel::Home:
                break;
            case Panel::ModelSelector: {
                Find("Home")->SetActive(false);
                Find("ModelSelector")->SetActive(true);
                engine.Frame(kFrameSeconds);
                // The loader places a copy of the entry template in the list for each model, in
                // order, and writes the model's name.
                SceneObject* content = Find("ModelSelector/ScrollView/Viewport/Content");
                for (const std::string& name : kModelNames) {
                    SceneObject* entry = Engine::Resources::Instantiate("ListEntry");
                    entry->SetParent(content, false);
                    entry->GetComponent<ScrollListViewElementScript>()->ModelNameText()->SetText(
                        name);
                    entries.push_back(entry);
                }
                break;
            }
            case Panel::MessageBox:
                Find("")->GetComponent<MessageBoxPanelController>()->OpenPanel(
                    Corvane::Core::LanguageManager::Instance()->Get("NoUserData"),
                    QuillmereWebsite::HomePage());
                break;
            case Panel::LoadingOverlay:
                overlay = Find("", "LoadingIndicator")->GetComponent<GifLoadingIndicatorManager>();
                overlay->ShowLoadingIndicator();
                overlay->SetProgress(0.5f);
                break;
        }
    }

    // The texts the panel shows and the controls it lays out.
    std::vector<Label> Labels() const {
        switch (GetParam().panel) {
            case Panel::Home:
                return {{Form("EmailField/Placeholder"), Phrase("Email")},
                        {Form("PasswordField/Placeholder"), Phrase("Password")},
                        {Form("SignInButton/Label"), Phrase("SignIn")},
                        {Form("FacebookButton/Label"), Phrase("SignInFacebook")},
                        {Form("DemoButton/Label"), Phrase("Demo")},
                        {Form("RegisterButton/Label"), Phrase("Register")},
                        {Find("Home/PrivacyButton/Label"), Phrase("Privacy")}};
            case Panel::ModelSelector: {
                std::vector<Label> labels{
                    {Find("ModelSelector/Header/Title"), Phrase("ModelList")}};
                for (size_t i = 0; i < entries.size(); ++i)
                    labels.push_back({Child(entries[i], "ModelName"), kModelNames[i]});
                return labels;
            }
            case Panel::MessageBox:
                return {{Find("MessageBox/Card/Message"), Phrase("NoUserData")},
                        {Find("MessageBox/Card/LinkButton/Label"), Phrase("MoreInfo")},
                        {Find("MessageBox/Card/CloseButton/Label"), Phrase("Close")}};
            case Panel::LoadingOverlay:
                return {};
        }
        return {};
    }
    std::vector<Group> Groups() const {
        switch (GetParam().panel) {
            case Panel::Home:
                return {{"the home panel's controls",
                         nullptr,
                         {Form("EmailField"), Form("PasswordField"), Form("SignInButton"),
                          Form("FacebookButton"), Form("DemoButton"), Form("RegisterButton"),
                          Find("Home/PrivacyButton"), Find("Home/MenuButton"),
                          Find("Home/Content/Logo")}}};
            case Panel::ModelSelector: {
                std::vector<Group> groups{
                    {"the header and the entries", nullptr, {Find("ModelSelector/Header")}}};
                for (SceneObject* entry : entries) {
                    groups[0].members.push_back(entry);
                    groups.push_back({"an entry's name and buttons",
                                      entry,
                                      {Child(entry, "ModelName"), Child(entry, "VRButton"),
                                       Child(entry, "NoVRButton")}});
                }
                return groups;
            }
            case Panel::MessageBox:
                return {{"the message box", nullptr, {Find("MessageBox/Card")}},
                        {"the message box's buttons",
                         Find("MessageBox/Card"),
                         {Find("MessageBox/Card/Message"), Find("MessageBox/Card/LinkButton"),
                          Find("MessageBox/Card/CloseButton")}}};
            case Panel::LoadingOverlay:
                return {};
        }
        return {};
    }

    FrameImage Draw() {
        engine.Frame(0);
        std::optional<FrameImage> frame = device->CaptureFrame();
        EXPECT_TRUE(frame);
        return frame ? *frame : FrameImage{};
    }
    // Writes the frame beside the test binary, for people to look at.
    void Keep(const FrameImage& frame, const std::string& suffix = "") const {
        const std::filesystem::path folder = QUILLMERE_SCREENS_OUTPUT;
        std::filesystem::create_directories(folder);
        frame.WritePng(folder / (CaseName(GetParam()) + suffix + ".png"));
    }

    // The pixels each label draws: the frame with only that text shown, against the frame with
    // every text of the scene hidden (their colours made clear, so nothing is laid out anew),
    // which is kept in `ground`.
    std::vector<Pixels> InkOf(const std::vector<Label>& labels, FrameImage& ground) {
        std::vector<std::pair<Engine::Text*, Color>> texts;
        for (SceneObject* root : Engine::SceneManager::GetActiveScene().GetRootObjects()) {
            for (Engine::Text* text : root->GetComponentsInChildren<Engine::Text>())
                texts.emplace_back(text, text->GetColor());
        }
        auto clear = [](Color c) { return Color{c.r, c.g, c.b, 0}; };
        for (auto& [text, color] : texts)
            text->SetColor(clear(color));
        ground = Draw();
        std::vector<Pixels> ink;
        for (const Label& label : labels) {
            auto* text = label.object->GetComponent<Engine::Text>();
            const auto kept = std::find_if(texts.begin(), texts.end(),
                                           [&](const auto& t) { return t.first == text; });
            EXPECT_NE(kept, texts.end()) << label.text;
            if (kept == texts.end()) {
                ink.emplace_back();
                continue;
            }
            text->SetColor(kept->second);
            ink.push_back(Changed(Draw(), ground));
            text->SetColor(clear(kept->second));
        }
        for (auto& [text, color] : texts)
            text->SetColor(color);
        return ink;
    }

    // The frame's text commands that show a phrase key its language translates otherwise.
    std::vector<std::string> UntranslatedKeys() const {
        std::vector<std::string> keys;
        for (const GUI::Command& command : GUI::Commands()) {
            const auto phrase = phrases.find(command.text);
            if (command.kind != GUI::Command::Kind::Texture && phrase != phrases.end() &&
                phrase->second != command.text)
                keys.push_back(command.text);
        }
        return keys;
    }
    const GUI::Command* TextCommandAt(const Rect& position) const {
        for (const GUI::Command& command : GUI::Commands()) {
            if (command.kind != GUI::Command::Kind::Texture &&
                std::fabs(command.position.x - position.x) < 0.5f &&
                std::fabs(command.position.y - position.y) < 0.5f &&
                std::fabs(command.position.width - position.width) < 0.5f &&
                std::fabs(command.position.height - position.height) < 0.5f)
                return &command;
        }
        return nullptr;
    }

    void CheckLoadingOverlay(const FrameImage& frame);
    void CheckTypedPasswordShowsMasks(const FrameImage& before);

    TestSupport::LogCapture log;
    TestSupport::TempFolder storage;  // the device's persistent folder: the stored language
    TestSupport::DrivenEngine engine;
    std::unique_ptr<Engine::GraphicsDevice> device;
    std::map<std::string, std::string> phrases;
    std::vector<SceneObject*> entries;
    GifLoadingIndicatorManager* overlay = nullptr;
};

TEST_P(DrawnSceneLoader, ShowsThePanelTranslatedInsideTheScreenInTheDevicesLayout) {
    const FrameImage frame = Draw();
    Keep(frame);
    ASSERT_EQ(frame.width, Dev().width);
    ASSERT_EQ(frame.height, Dev().height);
    for (const auto& line : log.Lines())
        EXPECT_NE(line.type, Engine::LogType::Error) << line.message;

    // The layout made for the device is the one drawn, at its scale.
    std::vector<Engine::Canvas*> canvases;
    Engine::Canvas::DrawOrder(canvases);
    ASSERT_EQ(canvases.size(), 1u);
    EXPECT_EQ(canvases[0]->Owner()->Name(), Dev().layout);
    EXPECT_FLOAT_EQ(Engine::RectTransform::Of(*Find("")).ScaleFactor(), Dev().scale);
    EXPECT_EQ(UntranslatedKeys(), std::vector<std::string>{});

    if (GetParam().panel == Panel::LoadingOverlay) {
        CheckLoadingOverlay(frame);
        return;
    }

    // Each text is drawn as its language says, at its label's place, with ink inside the
    // label's rectangle: neither cut off by the screen nor running over its box.
    const std::vector<Label> labels = Labels();
    for (const Label& label : labels) {
        const Rect box = Box(label.object);
        const GUI::Command* command = TextCommandAt(box);
        ASSERT_NE(command, nullptr) << label.text << " at " << Describe(box);
        EXPECT_EQ(command->text, label.text);
        EXPECT_TRUE(Inside(box, ScreenBox())) << label.text << " at " << Describe(box);
    }
    FrameImage ground;
    const std::vector<Pixels> ink = InkOf(labels, ground);
    for (size_t i = 0; i < labels.size(); ++i) {
        const Rect box = Box(labels[i].object);
        EXPECT_GT(ink[i].count, 20) << labels[i].text << " is not drawn";
        EXPECT_TRUE(Inside(ink[i], box))
            << labels[i].text << ": " << ink[i] << " runs out of " << Describe(box);
        EXPECT_TRUE(Plain(ground, ink[i]))
            << labels[i].text << ": something else is drawn under its letters, " << ink[i];
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(Overlap(ink[i], ink[j])) << labels[i].text << " over " << labels[j].text;
    }

    // The controls lie inside the screen (or their card, or their entry) and clear of each other.
    for (const Group& group : Groups()) {
        const Rect within = group.within ? Box(group.within) : ScreenBox();
        for (size_t i = 0; i < group.members.size(); ++i) {
            const Rect box = Box(group.members[i]);
            const std::string name = group.members[i]->Name();
            EXPECT_TRUE(Inside(box, within))
                << group.name << ": " << name << " at " << Describe(box) << " is not inside "
                << Describe(within);
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(Overlap(box, Box(group.members[j])))
                    << group.name << ": " << name << " at " << Describe(box) << " overlaps "
                    << group.members[j]->Name() << " at " << Describe(Box(group.members[j]));
        }
    }

    switch (GetParam().panel) {
        case Panel::Home: {
            // A phone's form fills its width; a tablet's stands in a column in the middle, clear
            // of the edges (1100 units of its portrait screen's 1440).
            const Rect column = Box(Find("Home/Content"));
            EXPECT_NEAR(column.x + column.width / 2, Dev().width / 2.0f, 0.5f);
            if (Dev().width == kPhone.width)
                EXPECT_FLOAT_EQ(column.width, static_cast<float>(Dev().width));
            else
                EXPECT_LT(column.width, Dev().width * 0.8f);
            CheckTypedPasswordShowsMasks(frame);
            break;
        }
        case Panel::ModelSelector:
            // The entries read top down in the order they were placed.
            for (size_t i = 1; i < entries.size(); ++i)
                EXPECT_LE(Box(entries[i - 1]).y + Box(entries[i - 1]).height,
                          Box(entries[i]).y + 0.5f)
                    << kModelNames[i - 1] << " above " << kModelNames[i];
            EXPECT_LE(
                Box(Find("ModelSelector/Header")).y + Box(Find("ModelSelector/Header")).height,
                Box(entries[0]).y + 0.5f);
            break;
        default:
            break;
    }
}

void DrawnSceneLoader::CheckTypedPasswordShowsMasks(const FrameImage& before) {
    SceneObject* field = Form("PasswordField");
    const Rect box = Engine::RectTransform::Of(*field).ScreenRect();
    const Engine::Vector2 at{box.x + box.width / 2, box.y + box.height / 2};
    Engine::Input::InjectTouchDown(1, at);
    engine.Frame(kFrameSeconds);
    Engine::Input::InjectTouchUp(1, at);
    engine.Frame(kFrameSeconds);
    ASSERT_TRUE(field->GetComponent<Engine::InputField>()->IsFocused());
    Engine::Input::InjectText("s3cr3t");
    engine.Frame(kFrameSeconds);
    const FrameImage typed = Draw();
    Keep(typed, "_password");

    ASSERT_EQ(field->GetComponent<Engine::InputField>()->GetText(), "s3cr3t");
    for (const GUI::Command& command : GUI::Commands())
        EXPECT_EQ(command.text.find("s3cr3t"), std::string::npos) << command.text;
    const Rect textBox = Box(Form("PasswordField/Text"));
    const GUI::Command* masks = TextCommandAt(textBox);
    ASSERT_NE(masks, nullptr);
    EXPECT_EQ(masks->text, "******");
    const Pixels ink = Changed(typed, before);
    EXPECT_TRUE(Inside(ink, Box(field))) << ink << " outside the field";
}

void DrawnSceneLoader::CheckLoadingOverlay(const FrameImage& frame) {
    const OverlayLayout& expected = Dev().overlay;
    const std::string text = Corvane::Core::InvariantCase::ToUpper(Phrase("Loading")) + "...";
    ASSERT_EQ(overlay->LoadingText(), text);

    // The overlay draws last: its background over the whole screen, the animation's frame, the
    // text, the bar's track and its fill.
    const auto& commands = GUI::Commands();
    ASSERT_GE(commands.size(), 5u);
    const GUI::Command* drawn = &commands[commands.size() - 5];
    ASSERT_EQ(drawn[2].text, text);
    ExpectRect(drawn[0].position, ScreenBox(), "background");
    ExpectRect(drawn[1].position, expected.animation, "animation");
    // The label is drawn in the text box itself; its text may run past the box's sides.
    ExpectRect(drawn[2].position, expected.text, "text");
    EXPECT_FALSE(drawn[2].style.clipToRectangle) << "the text overflows its box rather than cut";
    ExpectRect(drawn[3].position, expected.bar, "track");
    Rect half = expected.bar;
    half.width /= 2;
    ExpectRect(drawn[4].position, half, "fill");

    // The text's ink centres on the text box.
    overlay->SetLoadingText("");
    const Pixels textInk = Changed(frame, Draw());
    overlay->SetLoadingText(text);
    EXPECT_GT(textInk.count, 50);
    EXPECT_NEAR(textInk.CentreX(), expected.text.x + expected.text.width / 2, 4) << textInk;
    EXPECT_NEAR(textInk.CentreY(), expected.text.y + expected.text.height / 2, 8) << textInk;

    // The bar: what progress 0 leaves out. Its rows start at its top (the row above is
    // background) and end at its bottom; the left half is the fill's colour, the right the
    // track's.
    overlay->SetProgress(0);
    const FrameImage noBar = Draw();
    overlay->SetProgress(0.5f);
    const Pixels barInk = Changed(frame, noBar);
    EXPECT_TRUE(Inside(barInk, expected.bar)) << barInk << " not in " << Describe(expected.bar);
    EXPECT_GT(barInk.right - barInk.left, expected.bar.width * 0.97f) << barInk;
    const Rect& bar = expected.bar;
    const int top = static_cast<int>(std::floor(bar.y));
    const int bottom = static_cast<int>(std::ceil(bar.y + bar.height));  // first row below
    const int middle = static_cast<int>(bar.y + bar.height / 2);
    const int fillX = static_cast<int>(bar.x + bar.width / 4);
    const int trackX = static_cast<int>(bar.x + bar.width * 3 / 4);
    for (const int x : {fillX, trackX}) {
        SCOPED_TRACE(x);
        EXPECT_FALSE(Differ(frame.Pixel(x, top - 1), noBar.Pixel(x, top - 1)));
        EXPECT_TRUE(Differ(frame.Pixel(x, top + 3), noBar.Pixel(x, top + 3)));
        EXPECT_TRUE(Differ(frame.Pixel(x, middle), noBar.Pixel(x, middle)));
        EXPECT_TRUE(Differ(frame.Pixel(x, bottom - 3), noBar.Pixel(x, bottom - 3)));
        EXPECT_FALSE(Differ(frame.Pixel(x, bottom + 1), noBar.Pixel(x, bottom + 1)));
    }
    // The fill is teal, the track a pale veil: the fill ends at the bar's middle.
    auto teal = [](Color c) { return c.g - c.r > 0.3f; };
    const int end = static_cast<int>(bar.x + bar.width / 2);
    EXPECT_TRUE(teal(frame.Pixel(fillX, middle)));
    EXPECT_TRUE(teal(frame.Pixel(end - 8, middle)));
    EXPECT_FALSE(teal(frame.Pixel(end + 8, middle)));
    EXPECT_FALSE(teal(frame.Pixel(trackX, middle)));

    // The animation's frame: what stands out of the background's gradient (the same colour
    // across each row) around the animation lies in its square, centred on the screen.
    const Rect& square = expected.animation;
    Pixels spinner;
    for (int y = static_cast<int>(square.y) - 40; y < square.y + square.height + 40; ++y) {
        const Color background = frame.Pixel(2, y);
        for (int x = 0; x < frame.width; ++x) {
            if (Differ(frame.Pixel(x, y), background))
                spinner.Add(x, y);
        }
    }
    EXPECT_TRUE(Inside(spinner, square)) << spinner << " not in " << Describe(square);
    EXPECT_NEAR(spinner.CentreX(), Dev().width / 2.0f, 3) << spinner;
    EXPECT_NEAR(spinner.CentreY(), Dev().height / 2.0f, 3) << spinner;
    EXPECT_GT(spinner.right - spinner.left, square.width * 0.6f) << spinner;
    EXPECT_GT(spinner.bottom - spinner.top, square.height * 0.6f) << spinner;
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Device* device : {&kPhone, &kTablet}) {
        for (const auto language :
             {Engine::SystemLanguage::English, Engine::SystemLanguage::Italian}) {
            for (const Panel panel :
                 {Panel::Home, Panel::ModelSelector, Panel::MessageBox, Panel::LoadingOverlay})
                cases.push_back({device, language, panel});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawnSceneLoader, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return CaseName(info.param);
                         });

}  // namespace
