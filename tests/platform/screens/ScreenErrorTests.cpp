// Damaged screen files: each is refused with the file, the object and the field named, and a
// scene load that meets one is logged and leaves nothing of it behind.
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneManager.h"
#include "platform/screens/ScreenFile.h"
#include "platform/screens/ScreenFiles.h"

namespace ScreenTests {
namespace {

using namespace Engine;

// One damaged file and the complaint it must cause. The name serves as the file's name, the
// scene's name and the trace label, so it must be unique in the table and fit for a file name.
struct BadFile {
    const char* name;
    std::string text;
    std::string error;  // a part of the logged error, after "scenes/<name>.json: "
};

// A file whose "Canvas/Home" holds a probe with `probe` as its further keys, beside
// `siblings` (objects, each followed by a comma).
std::string Home(const std::string& probe, const std::string& siblings = "") {
    // The siblings go in front of "Home", so their text must end with a comma, while `probe` must
    // have none at either end: the comma before it is added here, and left out when it is empty.
    // `"count": 1.5` thus gives `{"type": "Tests.Probe", "count": 1.5}`, and an error in it is
    // reported at Canvas/Home.
    return R"({"objects": [{"name": "Canvas", "children": [)" + siblings +
           R"({"name": "Home", "components": [{"type": "Tests.Probe")" +
           (probe.empty() ? "" : ", " + probe) + "}]}]}]}";
}

TEST_F(ScreenTest, DamagedFilesFailNamingTheFileTheObjectAndTheField) {
    // A good picture, so that the list in "NotAPicture" gets past its first entry and fails on the
    // second.
    WritePicture("pictures/fine.png", 2, 2);
    Write("outside.png", "");
    // A template whose only child is an instance of itself. "TemplateOfItself" follows the loop;
    // "TemplateWithChildren" is refused for its key before the loop matters.
    Write("templates/Prefabs/Loop.json",
          R"({"objects": [{"name": "Loop", "children": [{"template": "Prefabs/Loop"}]}]})");
    std::string deep = R"({"name": "Deep"})";
    // Each round wraps one more object around the text: the first object and 70 wraps make 71
    // nested objects, past the limit of 64.
    for (int level = 0; level < 70; ++level)
        deep = R"({"name": "Deep", "children": [)" + deep + "]}";

    // Each row has one fault, and the path at the start of its error shows where the reader stood
    // when it met it. "NotAPicture" names its own scene file as the picture: that file exists, so
    // the row covers content that does not decode, where "MissingPicture" covers a file that is
    // not there. In "PictureOutsideTheDataFolder" the first ".." only undoes "pictures"; the
    // second one leaves the folder.
    const BadFile cases[] = {
        {"NotJson", R"({"objects": [{"name": "Canvas"})", "is not JSON: line 1"},
        {"NotAnObject", "[]", "is not a JSON object"},
        {"NoObjects", R"({"objects": {"name": "Canvas"}})", R"(has no "objects" list)"},
        {"UnknownTopKey", R"({"objects": [], "scenes": []})", R"(has the unknown key "scenes")"},
        {"NamelessObject", R"({"objects": [{"components": []}]})",
         R"(objects: has a child whose "name" is missing)"},
        {"SlashInName", R"({"objects": [{"name": "A/B"}]})",
         R"(objects: has a child whose "name" is missing or not a name without '/')"},
        {"UnknownObjectKey", R"({"objects": [{"name": "Canvas", "colour": "#fff"}]})",
         R"(Canvas: has the unknown key "colour")"},
        {"MissingObject", Home(R"("other": "Canvas/Menux")"),
         "Canvas/Home: Tests.Probe.other names 'Canvas/Menux', which is not in the file"},
        {"MissingId", Home(R"("list": ["Canvas", {"id": "menu"}])"),
         "Canvas/Home: Tests.Probe.list names the id 'menu', which is not in the file"},
        {"MissingComponent", Home(R"("image": "Canvas/Plain")", R"({"name": "Plain"},)"),
         "Canvas/Home: Tests.Probe.image names 'Canvas/Plain', which has no component of the "
         "type image takes"},
        {"AmbiguousPath",
         Home(R"("other": "Canvas/Twin")", R"({"name": "Twin"}, {"name": "Twin"},)"),
         "Canvas/Home: Tests.Probe.other names 'Canvas/Twin', which is more than one object"},
        {"DuplicateId", Home("", R"({"name": "A", "id": "x"}, {"name": "B", "id": "x"},)"),
         "Canvas/B: has the id 'x', which another object has already"},
        {"UnknownType", Home("", R"({"name": "Odd", "components": [{"type": "Tests.Nothing"}]},)"),
         "Canvas/Odd: has the unknown component type 'Tests.Nothing'"},
        {"UnknownField", Home(R"("colour": "#FFFFFF")"),
         R"(Canvas/Home: Tests.Probe has no field "colour")"},
        {"WrongFieldType", Home(R"("count": "seven")"),
         R"(Canvas/Home: Tests.Probe.count is "seven", not a whole number)"},
        {"FractionForInt", Home(R"("count": 1.5)"),
         "Canvas/Home: Tests.Probe.count is 1.5, not a whole number"},
        {"ShortVector", Home(R"("offset": [1, 2])"),
         "Canvas/Home: Tests.Probe.offset is [1,2], not a list of 3 numbers"},
        {"BadColour", Home(R"("tint": "#12345")"),
         R"(Canvas/Home: Tests.Probe.tint is "#12345", not a colour)"},
        {"NumberInNames", Home(R"("names": ["a", 2])"),
         R"(Canvas/Home: Tests.Probe.names is ["a",2], not a list of strings)"},
        {"TextForNames", Home(R"("names": "a")"),
         R"(Canvas/Home: Tests.Probe.names is "a", not a list of strings)"},
        {"ObjectForList", Home(R"("list": "Canvas")"),
         R"(Canvas/Home: Tests.Probe.list is "Canvas", not a list)"},
        {"EnabledOnAComponent",
         R"({"objects": [{"name": "A", "rect": {}, "components": [
             {"type": "Engine.Canvas", "enabled": "yes"}]}]})",
         R"(A: Engine.Canvas.enabled is "yes", not true or false)"},
        {"ValueASetterRefuses",
         R"({"objects": [{"name": "Slider", "components": [{"type": "Engine.Slider",
             "direction": 9}]}]})",
         "Slider: Engine.Slider.direction cannot take its value: "},
        {"MissingPicture", Home(R"("picture": "pictures/none.png")"),
         "Canvas/Home: Tests.Probe.picture names the picture 'pictures/none.png', which cannot "
         "be read"},
        {"NotAPicture", Home(R"("pictures": ["pictures/fine.png", "scenes/NotAPicture.json"])"),
         "Canvas/Home: Tests.Probe.pictures names the picture 'scenes/NotAPicture.json', which "
         "cannot be read"},
        {"PictureOutsideTheDataFolder", Home(R"("picture": "pictures/../../outside.png")"),
         "Canvas/Home: Tests.Probe.picture names the picture 'pictures/../../outside.png', which "
         "is not a path inside the data folder"},
        {"UnknownMethod",
         Home(
             R"("fired": [{"target": "Canvas/Home", "component": "Tests.Probe", "method": "Pong"}])"),
         "Canvas/Home: Tests.Probe.fired binds Tests.Probe.Pong of 'Canvas/Home', which "
         "Tests.Probe does not declare"},
        {"MethodOfAMissingComponent",
         Home(R"("fired": [{"target": "Canvas", "component": "Probe", "method": "Ping"}])"),
         "Canvas/Home: Tests.Probe.fired binds a method of 'Canvas', which has no Probe"},
        {"UnknownObjectMethod", Home(R"("fired": [{"target": "Canvas", "method": "Destroy"}])"),
         "Canvas/Home: Tests.Probe.fired binds the method 'Destroy' of 'Canvas', which objects "
         "do not have"},
        {"BindingWithoutMethod", Home(R"("fired": [{"target": "Canvas"}])"),
         R"(Canvas/Home: Tests.Probe.fired has a binding without a "target" and a "method")"},
        {"MissingTemplate", R"({"objects": [{"template": "Prefabs/None", "name": "Entry"}]})",
         "Entry: instances the template 'Prefabs/None': templates/Prefabs/None.json: cannot be "
         "read"},
        {"TemplateOfItself", R"({"objects": [{"template": "Prefabs/Loop"}]})",
         "Loop: instances the template 'Prefabs/Loop': templates/Prefabs/Loop.json: Loop/Loop: "
         "instances the template 'Prefabs/Loop': templates/Prefabs/Loop.json: instances itself"},
        {"TemplateWithChildren", R"({"objects": [{"template": "Prefabs/Loop", "children": []}]})",
         R"(Loop: has the key "children", which a template instance cannot have)"},
        {"TooDeep", R"({"objects": [)" + deep + "]}", "nests deeper than 64 objects"},
    };
    // All rows share one engine and one folder, so each load also has to work after the failed
    // loads before it.
    for (const BadFile& item : cases) {
        SCOPED_TRACE(item.name);
        const std::string file = std::string("scenes/") + item.name + ".json";
        Write(file, item.text);
        // The count of one line below is meant for this row alone, so what earlier rows logged has
        // to go first.
        lines.Clear();
        // A failed scene load does not throw to its caller: it still makes the named scene the
        // active one, empty, and the reason is found only in the log.
        LoadScene(item.name);
        // Nothing of it is left, and nothing of it ran.
        EXPECT_EQ(SceneManager::GetActiveScene().Name(), item.name);
        EXPECT_EQ(SceneManager::GetActiveScene().RootCount(), 0u);
        // Many rows put the fault in the probe's own fields, so a probe built before its fields
        // were refused would turn up here.
        EXPECT_TRUE(SceneManager::FindObjectsOfType<Probe>(true).empty());
        // For "BadColour" this is "The scene 'BadColour' could not be loaded:
        // scenes/BadColour.json: ".
        const std::string expected =
            "The scene '" + std::string(item.name) + "' could not be loaded: " + file + ": ";
        // The prefix is checked alone first, so a failure tells a load that was not refused from
        // one refused for another reason. As an ASSERT it ends the whole test, and the rows after
        // it do not run.
        ASSERT_TRUE(lines.Contains(expected)) << lines.All();
        EXPECT_TRUE(lines.Contains(expected + item.error)) << lines.All();
        // One fault gives one line, with no follow-up errors. It has to be an ASSERT, because the
        // next check indexes the first line.
        ASSERT_EQ(lines.Lines().size(), 1u) << lines.All();
        EXPECT_EQ(lines.Lines()[0].type, LogType::Error);
    }
}

// Small files can describe a huge tree, so the limit has to count the objects templates expand to
// and not those written in one file. Sizes double with each level: level 15 has 65535 objects and
// fits, level 16 would have 131071 and does not.
TEST_F(ScreenTest, TemplatesMultiplyingTemplatesAreRefusedPastTheObjectLimit) {
    // Each template holds the one before twice: level n is 2^(n+1) - 1 objects.
    Write("templates/Twice/0.json", R"({"objects": [{"name": "Leaf"}]})");
    // Every level instances the one below twice under the names A and B, which replace the
    // template root's own name in paths and keep the two siblings apart.
    for (int level = 1; level <= 16; ++level) {
        const std::string below = "Twice/" + std::to_string(level - 1);
        Write("templates/Twice/" + std::to_string(level) + ".json",
              R"({"objects": [{"name": "Pair", "children": [{"template": ")" + below +
                  R"(", "name": "A"}, {"template": ")" + below + R"(", "name": "B"}]}]})");
    }
    // The largest level that fits: 2 x 32767 objects from level 14 and the pair itself.
    EXPECT_EQ(ScreenFiles::Load(Data(), "templates/Twice/15.json")->Nodes().size(), 65535u);
    try {
        // The pair and all of A take 1 + 65535 = 65536 objects, which leaves 34464 for B. The
        // object past 100000 is therefore met inside B, which is why the path below starts with
        // Pair/B/.
        ScreenFiles::Load(Data(), "templates/Twice/16.json");
        FAIL() << "read";
    } catch (const FormatException& error) {
        const std::string text = error.what();
        // `rfind` with position 0 can match only at the start, so this is a test for a prefix. The
        // rest of the path depends on where in B the count runs out and is left open.
        EXPECT_EQ(text.rfind("templates/Twice/16.json: Pair/B/", 0), 0u) << text;
        EXPECT_TRUE(text.ends_with(
            ": is one object more than a screen file may hold (100000, its templates' counted)"))
            << text;
    }
}

// Unlike a scene load, which logs the failure, instantiating a template by name hands the
// exception to the caller.
TEST_F(ScreenTest, ATemplateThatFailsThrowsFromInstantiateAndLeavesNothing) {
    // The same text that makes a scene makes a template here, with "Canvas" as its root, so the
    // error's path reads as in the scene rows.
    Write("templates/Prefabs/Broken.json", Home(R"("other": "Canvas/Nowhere")"));
    // `LoadScene` of the fixture registers the folder itself; this test does not go through it,
    // and the template's name could not be found without this call.
    ScreenFiles::RegisterFolder(Data());
    try {
        Resources::Instantiate("Prefabs/Broken");
        FAIL() << "instantiated";
    } catch (const FormatException& error) {
        // The whole message is compared: it starts with the template's file, with no scene named
        // before it.
        EXPECT_STREQ(error.what(),
                     "templates/Prefabs/Broken.json: Canvas/Home: Tests.Probe.other names "
                     "'Canvas/Nowhere', which is not in the file");
    }
    // Runs a frame before counting, so that work put off until the next frame has been done and
    // cannot hide a leftover root.
    engine.Frame();
    EXPECT_EQ(SceneManager::GetActiveScene().RootCount(), 0u);
}

}  // namespace
}  // namespace ScreenTests
