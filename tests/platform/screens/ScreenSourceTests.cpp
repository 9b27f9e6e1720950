// Scenes and templates registered from a data folder, and files read anew once changed.
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneManager.h"
#include "platform/screens/ScreenFile.h"
#include "platform/screens/ScreenFiles.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Toggle.h"

namespace ScreenTests {
namespace {

using namespace Engine;

// A list entry whose probe points at the entry's own label.
constexpr const char* kListEntry = R"({"objects": [{"name": "ListEntry",
    "rect": {"sizeDelta": [300, 40]},
    "components": [{"type": "Tests.Probe", "other": "ListEntry/Label", "label": "entry"}],
    "children": [{"name": "Label", "id": "label", "rect": {}}]}]})";

// Instantiates one template twice and compares the two trees. A template is known by its path
// under templates/ without the extension, so templates/Prefabs/ListEntry.json answers to
// Prefabs/ListEntry.
TEST_F(ScreenTest, ATemplateBuildsAFreshTreeForEveryInstance) {
    Write("templates/Prefabs/ListEntry.json", kListEntry);
    ScreenFiles::RegisterFolder(Data());
    ASSERT_TRUE(Resources::HasTemplate("Prefabs/ListEntry"));

    SceneObject* first = Resources::Instantiate("Prefabs/ListEntry");
    SceneObject* second = Resources::Instantiate("Prefabs/ListEntry");
    ASSERT_NE(first, second);
    for (SceneObject* entry : {first, second}) {
        EXPECT_EQ(entry->Name(), "ListEntry");
        EXPECT_TRUE(entry->ActiveInHierarchy());
        ASSERT_EQ(entry->ChildCount(), 1u);
        const Probe* probe = entry->GetComponent<Probe>();
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->other.Get(), entry->Child(0));  // its own label, not the other's
        EXPECT_EQ(entry->GetComponent<RectTransform>()->SizeDelta(), Vector2(300, 40));
    }
    // The edits go to the first tree once both exist; if the instances shared a component or a
    // child, the second would show "changed" or "Renamed" as well.
    first->GetComponent<Probe>()->label = "changed";
    first->Child(0)->SetName("Renamed");
    EXPECT_EQ(second->GetComponent<Probe>()->label, "entry");
    EXPECT_EQ(second->Child(0)->Name(), "Label");
}

// Builds a scene from two instances of one template, the second with a name, id, active flag and
// position of its own, and has a third object refer into both.
TEST_F(ScreenTest, ASceneInstancesTemplatesWithOverridesAndReachesIntoThem) {
    Write("templates/Prefabs/ListEntry.json", kListEntry);
    // The first entry gives no name, so it keeps the template's, ListEntry; that is the name the
    // Picker's path List/ListEntry/Label goes through.
    Write("scenes/List.json", R"({"objects": [{"name": "List", "children": [
        {"template": "Prefabs/ListEntry"},
        {"template": "Prefabs/ListEntry", "name": "Second", "id": "second", "active": false,
         "rect": {"anchoredPosition": [0, -40]}}]},
      {"name": "Picker", "components": [{"type": "Tests.Probe",
         "list": ["List/ListEntry/Label", "List/Second/Label", {"id": "second"}]}]}]})");
    LoadScene("List");
    ASSERT_FALSE(lines.Contains("could not be loaded")) << lines.All();

    SceneObject* entry = FindObject("List/ListEntry");
    SceneObject* second = FindObject("List/Second");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(entry->ActiveSelf());
    EXPECT_FALSE(second->ActiveSelf());
    const auto* rect = second->GetComponent<RectTransform>();
    EXPECT_EQ(rect->AnchoredPosition(), Vector2(0, -40));
    EXPECT_EQ(rect->SizeDelta(), Vector2(300, 40));  // what the override leaves is the template's
    // The template writes this reference as ListEntry/Label, yet this instance is called Second.
    // It must still land on the instance's own label, so overriding the name may not break paths
    // inside the template.
    EXPECT_EQ(second->GetComponent<Probe>()->other.Get(), FindObject("List/Second/Label"));

    const Probe& picker = *FindObject("Picker")->GetComponent<Probe>();
    ASSERT_EQ(picker.list.size(), 3u);
    EXPECT_EQ(picker.list[0].Get(), FindObject("List/ListEntry/Label"));
    EXPECT_EQ(picker.list[1].Get(), FindObject("List/Second/Label"));
    EXPECT_EQ(picker.list[2].Get(), second);
}

// Loads Home three times: as first written, after the scene file changes, and after the template
// alone changes.
TEST_F(ScreenTest, AFileChangedBetweenTwoLoadsIsReadAnew) {
    Write("templates/Prefabs/ListEntry.json", kListEntry);
    Write("scenes/Home.json", R"({"objects": [{"name": "Title", "components": [
        {"type": "Tests.Probe", "label": "first"}]}, {"template": "Prefabs/ListEntry"}]})");
    LoadScene("Home");
    EXPECT_EQ(FindObject("Title")->GetComponent<Probe>()->label, "first");
    const auto unchanged = ScreenFiles::Load(Data(), "scenes/Home.json");
    EXPECT_EQ(ScreenFiles::Load(Data(), "scenes/Home.json"), unchanged);  // read once

    Write("scenes/Home.json", R"({"objects": [{"name": "Heading", "components": [
        {"type": "Tests.Probe", "label": "second"}]}, {"template": "Prefabs/ListEntry"}]})");
    LoadScene("Home");
    EXPECT_EQ(FindObject("Title"), nullptr);
    EXPECT_EQ(FindObject("Heading")->GetComponent<Probe>()->label, "second");

    // A template's change reaches the scenes that instance it and its own instances.
    std::string entry = kListEntry;
    // The quotes belong to the search, so 7 characters are replaced: five letters and two quotes.
    // Searching with them hits the label's value alone.
    entry.replace(entry.find("\"entry\""), 7, "\"edited\"");
    Write("templates/Prefabs/ListEntry.json", entry);
    // scenes/Home.json is the same as at the previous load, so the new label can come from the
    // template file alone.
    LoadScene("Home");
    EXPECT_EQ(FindObject("ListEntry")->GetComponent<Probe>()->label, "edited");
    EXPECT_EQ(Resources::Instantiate("Prefabs/ListEntry")->GetComponent<Probe>()->label, "edited");
}

// Puts a file of another kind and a nested scene beside a valid one: scenes are taken from
// directly under scenes/, while a template may lie folders deep and keeps those folders in its
// name.
TEST_F(ScreenTest, OnlyJsonFilesOfTheTwoFoldersAreRegistered) {
    Write("scenes/Start.json", R"({"objects": []})");
    Write("scenes/notes.txt", "not a scene");
    Write("scenes/nested/Inner.json", R"({"objects": []})");
    Write("templates/Prefabs/Ui/Button.json", R"({"objects": [{"name": "Button"}]})");
    ScreenFiles::RegisterFolder(Data());
    EXPECT_TRUE(SceneManager::CanLoad("Start"));
    EXPECT_TRUE(SceneManager::CanLoad("Scenes/Start"));
    EXPECT_FALSE(SceneManager::CanLoad("notes"));
    EXPECT_FALSE(SceneManager::CanLoad("Inner"));
    EXPECT_TRUE(Resources::HasTemplate("Prefabs/Ui/Button"));
    ScreenFiles::RegisterFolder(Data() / "missing");  // nothing there, nothing registered
}

// How a scene brings an object that outlives it (the quality restorer of the first scene) once.
TEST_F(ScreenTest, AnObjectSkippedForWhatExistsIsLeftOutWithWhatNamesIt) {
    // Keeper carries the Probe that its own skipIfExists names: the first load finds no Probe and
    // builds it, the second finds the kept one and skips it.
    Write("scenes/Start.json", R"({"objects": [
        {"name": "Keeper", "skipIfExists": "Tests.Probe",
         "components": [{"type": "Tests.Probe", "label": "kept"}],
         "children": [{"name": "Part", "components": [{"type": "Engine.Image"}]}]},
        {"name": "User", "components": [{"type": "Engine.Toggle", "graphic": "Keeper/Part",
          "onValueChanged": [{"target": "Keeper", "component": "Tests.Probe", "method": "Set"}]}]}]})");
    LoadScene("Start");
    ASSERT_NE(FindObject("Keeper"), nullptr);
    SceneManager::KeepAcrossSceneChanges(FindObject("Keeper"));
    auto* kept = SceneManager::FindObjectOfType<Probe>();

    LoadScene("Start");
    EXPECT_FALSE(lines.Contains("could not be loaded")) << lines.All();
    EXPECT_EQ(SceneManager::FindObjectsOfType<Probe>(true), std::vector<Probe*>{kept});
    // User is the one root left: the second Keeper was not built, and the kept one no longer
    // counts as a root of the active scene.
    EXPECT_EQ(SceneManager::GetActiveScene().RootCount(), 1u);
    auto* toggle = FindObject("User")->GetComponent<Toggle>();
    // The kept object still has a child Part, but a path in the file refers to the file's own
    // objects; with Keeper skipped the graphic stays null and the load goes on.
    EXPECT_EQ(toggle->GetGraphic(), nullptr);
    toggle->SetIsOn(true);
    EXPECT_TRUE(kept->calls.empty());  // bound to the first scene's own, not to the kept one

    Write("scenes/Odd.json", R"({"objects": [{"name": "A", "skipIfExists": "Tests.Nothing"}]})");
    LoadScene("Odd");
    EXPECT_TRUE(
        lines.Contains("scenes/Odd.json: A: skipIfExists is \"Tests.Nothing\", not a "
                       "registered component type"))
        << lines.All();
}

}  // namespace
}  // namespace ScreenTests
