/*
 * Converts records to XML and back through text, files, byte buffers and parsed elements, and
 * feeds hand-written documents to the reader. Each record lists its elements, attributes and
 * namespaces in a static XmlMapping, which the serialiser runs to learn the type. The mapping
 * counters are static, so they count runs across the whole process and not just in one test. The
 * size, item count and record depth limits come from constants of XmlUtils, so those inputs follow
 * the limits when they change.
 */
#include "soap/XmlUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Errors.h"
#include "support/TempFolder.h"

namespace SoapTests {
namespace {

namespace fs = std::filesystem;
using Corvane::Core::Serialization::XmlMap;
using Corvane::Core::Serialization::XmlSerializationException;
using Corvane::Core::Serialization::XmlUtils;

// Has no root name, because it is written only inside an Item, whose mapping names the element.
// The label is the element's text and the size its attribute.
struct Part {
    std::string label;
    // A number and not a character in XML: 255 is written with three digits, and 256 must be
    // refused.
    uint8_t size = 0;
    static void XmlMapping(XmlMap<Part>& map) {
        map.Attribute("size", &Part::size);
        map.Text(&Part::label);
    }
    friend bool operator==(const Part&, const Part&) = default;
};

// A record of every kind of member; its mapping counts how often it runs.
struct Item {
    std::string name;
    int32_t count = 0;
    bool active = false;
    // An empty price writes no element at all, unlike a zero count or a false active, which are
    // written.
    std::optional<double> price;
    std::vector<std::string> tags;
    std::vector<Part> parts;
    std::string note;  // an attribute in a namespace of its own
    static inline std::atomic<int> mappings{0};
    static void XmlMapping(XmlMap<Item>& map) {
        ++mappings;
        map.Root("Item");
        // An attribute without a prefix belongs to no namespace, so this one has to be written
        // with a prefix, as q1:note.
        map.Attribute("note", &Item::note, "urn:notes");
        map.Element("name", &Item::name);
        map.Element("count", &Item::count);
        map.Element("active", &Item::active);
        map.Element("price", &Item::price);
        map.Element("tag", &Item::tags);
        map.Element("part", &Item::parts, "urn:parts");
    }
    // Compares every member, so a new field takes part in the round trip. It needs a line in
    // XmlMapping and a value other than its default in SampleItem, or its loss would go unnoticed.
    friend bool operator==(const Item&, const Item&) = default;
};

// Values that are easily lost on the way: markup characters and quotes; a carriage return and a
// line break in an attribute, which a parser normalises unless they are escaped; 0.1, which has no
// exact binary form; an empty tag between two others; and 255, the top of uint8_t.
Item SampleItem() {
    return {.name = "bolt <M6> & \"nut\"\r\n\ttab",
            .count = -42,
            .active = true,
            .price = 0.1,
            .tags = {"steel", "", "zinc"},
            .parts = {{"head", 6}, {"thread", 255}},
            .note = "line one\nline two"};
}

// The same element in a namespace.
struct NamespacedItem {
    std::string name;
    static void XmlMapping(XmlMap<NamespacedItem>& map) {
        map.Root("Item", "urn:x");
        map.Element("name", &NamespacedItem::name, "urn:x");
    }
};

// A record that holds records of its own type: input may nest it without end.
struct Node {
    std::vector<Node> children;
    static void XmlMapping(XmlMap<Node>& map) {
        map.Root("n");
        map.Element("n", &Node::children);
    }
};

// Its fields are compared one by one, since NaN, one of the values read, differs even from itself.
struct Numbers {
    double real = 0;
    float single = 0;
    uint64_t large = 0;
    int8_t tiny = 0;
    static void XmlMapping(XmlMap<Numbers>& map) {
        map.Root("Numbers");
        map.Element("real", &Numbers::real);
        map.Element("single", &Numbers::single);
        map.Element("large", &Numbers::large);
        map.Element("tiny", &Numbers::tiny);
    }
};

// Binary mode keeps line ends and the byte order mark as they are on disk. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Works in loops and not by recursion, so a depth of 200000 costs the test no stack. Name n, depth
// 2 and inside x give two opening n tags, x and two closing ones; depth 0 gives the inside alone.
std::string Nested(const std::string& name, int depth, const std::string& inside = {}) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<" + name + ">";
    text += inside;
    for (int i = 0; i < depth; ++i)
        text += "</" + name + ">";
    return text;
}

TEST(XmlUtilsTest, ARecordOfEveryKindOfMemberReadsBackAsItWasFromTextFileAndBytes) {
    const Item item = SampleItem();
    const std::string text = XmlUtils::ToXml(item);
    // Namespaces stay in force here, because the note and the parts are mapped in namespaces of
    // their own.
    EXPECT_EQ(XmlUtils::FromXml<Item>(text, false), item) << text;

    TestSupport::TempFolder folder;
    // Written with indentation and with attributes on their own lines, so the comparison also
    // shows that the added white space does not leak into any value.
    XmlUtils::ToXml(item, folder / "item.xml", true, true);
    EXPECT_EQ(XmlUtils::FromXml<Item>(folder / "item.xml"), item);

    const std::string file = ReadBytes(folder / "item.xml");
    EXPECT_EQ(file.substr(0, 3), "\xEF\xBB\xBF");
    const std::vector<uint8_t> bytes(file.begin(), file.end());
    // The bytes still begin with the byte order mark, which the reader must skip.
    EXPECT_EQ(XmlUtils::FromXml<Item>(std::span<const uint8_t>(bytes)), item);
}

TEST(XmlUtilsTest, SerialisingTwiceGivesTheSameTextAndMapsTheTypeOnce) {
    const std::string first = XmlUtils::ToXml(SampleItem());
    // Taken after the first write, so a mapping run by that call is already counted, and any later
    // run would show as a difference.
    const int mapped = Item::mappings;
    EXPECT_EQ(XmlUtils::ToXml(SampleItem()), first);
    XmlUtils::FromXml<Item>(first, true);
    EXPECT_EQ(Item::mappings, mapped);
    // Holds whichever tests ran before this one, as the type is to be mapped once in the whole
    // process.
    EXPECT_EQ(mapped, 1);
}

// Met first by several threads at once.
struct Contended {
    int value = 0;
    // Atomic, so that no run is lost if several threads do map the type. Another test using this
    // type could map it beforehand, and the race would no longer be tried.
    static inline std::atomic<int> mappings{0};
    static void XmlMapping(XmlMap<Contended>& map) {
        ++mappings;
        map.Root("Contended");
        map.Element("value", &Contended::value);
    }
};

TEST(XmlUtilsTest, ThreadsMeetingATypeAtOnceShareOneSerialiser) {
    std::vector<std::thread> threads;
    // Sized before any thread starts: each thread then writes only its own element and the vector
    // never moves, so no lock is needed.
    std::vector<std::string> texts(8);
    for (size_t i = 0; i < texts.size(); ++i)
        threads.emplace_back([&texts, i] { texts[i] = XmlUtils::ToXml(Contended{7}); });
    // The texts may be read only after every join, which also makes the threads' writes visible
    // here.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(Contended::mappings, 1);
    for (const std::string& text : texts)
        EXPECT_EQ(
            text,
            R"(<?xml version="1.0" encoding="utf-8"?><Contended><value>7</value></Contended>)");
}

TEST(XmlUtilsTest, TheTextHasTheDeclarationUnlessOmittedAndNoSchemaDeclarations) {
    const std::string declared = XmlUtils::ToXml(SampleItem());
    EXPECT_TRUE(declared.starts_with(R"(<?xml version="1.0" encoding="utf-8"?><Item )"))
        << declared;
    // The three flags are indentation, new lines on attributes and leaving out the declaration.
    const std::string bare = XmlUtils::ToXml(SampleItem(), false, false, true);
    EXPECT_TRUE(bare.starts_with("<Item ")) << bare;
    for (const std::string& text : {declared, bare}) {
        EXPECT_EQ(text.find("xmlns:xsi"), std::string::npos) << text;
        EXPECT_EQ(text.find("xmlns:xsd"), std::string::npos) << text;
    }
}

TEST(XmlUtilsTest, LayoutOptionsGiveExactlyTheseTexts) {
    Item item;
    item.name = "a";
    item.tags = {"t"};
    item.parts = {{"p", 1}};
    item.note = "n";
    struct Case {
        bool indent;
        bool newLineOnAttributes;
        std::string expected;
    };
    // Shared by the first three layouts, where a part stays on one line. Its text is never
    // indented, since white space there would become part of the label.
    const std::string parts = R"(<part xmlns="urn:parts" size="1">p</part>)";
    const Case cases[] = {
        {false, false,
         R"(<Item xmlns:q1="urn:notes" q1:note="n"><name>a</name><count>0</count>)"
         R"(<active>false</active><tag>t</tag>)" +
             parts + "</Item>"},
        // Attributes on lines of their own only with indentation.
        {false, true,
         R"(<Item xmlns:q1="urn:notes" q1:note="n"><name>a</name><count>0</count>)"
         R"(<active>false</active><tag>t</tag>)" +
             parts + "</Item>"},
        {true, false,
         "<Item xmlns:q1=\"urn:notes\" q1:note=\"n\">\n  <name>a</name>\n  <count>0</count>\n"
         "  <active>false</active>\n  <tag>t</tag>\n  " +
             parts + "\n</Item>"},
        {true, true,
         "<Item\n  xmlns:q1=\"urn:notes\"\n  q1:note=\"n\">\n  <name>a</name>\n  <count>0</count>\n"
         "  <active>false</active>\n  <tag>t</tag>\n  <part\n    xmlns=\"urn:parts\"\n"
         "    size=\"1\">p</part>\n</Item>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlUtils::ToXml(item, c.indent, c.newLineOnAttributes, true), c.expected)
            << "indent " << c.indent << ", new line on attributes " << c.newLineOnAttributes;
    }
    // With indentation a line break follows the declaration, and an element without content closes
    // itself.
    EXPECT_EQ(XmlUtils::ToXml(Node{}, true), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<n />");
}

TEST(XmlUtilsTest, NamespacesAreHonouredOrIgnoredAsAsked) {
    struct Case {
        std::string document;
        bool ignoreNamespaces;
        bool readsAsItem;            // the record mapped to <Item> in no namespace
        bool readsAsNamespacedItem;  // the one mapped to <Item> in urn:x
    };
    const std::string defaulted = R"(<Item xmlns="urn:x"><name>a</name></Item>)";
    const std::string prefixed = R"(<p:Item xmlns:p="urn:x"><p:name>a</p:name></p:Item>)";
    const std::string plain = "<Item><name>a</name></Item>";
    // Ignoring namespaces makes the defaulted document fit the plain record and no longer the
    // namespaced one, while the prefixed document then fits neither.
    const Case cases[] = {
        {defaulted, false, false, true}, {defaulted, true, true, false},
        {prefixed, false, false, true},  {prefixed, true, false, false},
        {plain, false, true, false},     {plain, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document + (c.ignoreNamespaces ? " ignoring namespaces" : ""));
        // Both records are tried on every document, so a reader that accepts too much fails just
        // like one that accepts too little.
        if (c.readsAsItem)
            EXPECT_EQ(XmlUtils::FromXml<Item>(c.document, c.ignoreNamespaces).name, "a");
        else
            EXPECT_THROW(XmlUtils::FromXml<Item>(c.document, c.ignoreNamespaces),
                         XmlSerializationException);
        if (c.readsAsNamespacedItem)
            EXPECT_EQ(XmlUtils::FromXml<NamespacedItem>(c.document, c.ignoreNamespaces).name, "a");
        else
            EXPECT_THROW(XmlUtils::FromXml<NamespacedItem>(c.document, c.ignoreNamespaces),
                         XmlSerializationException);
    }
}

TEST(XmlUtilsTest, AnElementReadsInItsDocumentWithTheNamespacesItsAncestorsDeclare) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(
        R"(<a:Outer xmlns:a="urn:a" xmlns:x="urn:x"><a:Middle><x:Item><x:name>deep</x:name>)"
        R"(</x:Item></a:Middle></a:Outer>)"));
    // Three steps down: Outer, Middle, Item. The node is only a handle into the document, which
    // must outlive it.
    const pugi::xml_node element = document.first_child().first_child().first_child();
    // The prefix x is declared on Outer, two levels up, so the reader has to look beyond the
    // element it is given. Leaving the flag out must act like false.
    EXPECT_EQ(XmlUtils::FromXml<NamespacedItem>(element).name, "deep");
    EXPECT_EQ(XmlUtils::FromXml<NamespacedItem>(element, false).name, "deep");
    EXPECT_THROW(XmlUtils::FromXml<NamespacedItem>(element, true), XmlSerializationException);
    pugi::xml_document plain;
    ASSERT_TRUE(plain.load_string("<Item><name>whole</name></Item>"));
    // The document itself is passed here, not an element, and its root is read.
    EXPECT_EQ(XmlUtils::FromXml<Item>(plain, false).name, "whole");
}

TEST(XmlUtilsTest, BadDocumentsAreRefusedWithTheReason) {
    struct Case {
        std::string document;
        std::string reason;
    };
    // Each reason is only a part of the message. The out-of-range cases are 99999999999, above the
    // int32_t maximum of 2147483647, and 256, one above the uint8_t maximum.
    const Case cases[] = {
        {"", "not well-formed"},
        {"<Item><name>a</Item>", "not well-formed"},
        {"<Item/><Item/>", "2 root elements"},
        {"<Other/>", "<Other> (no namespace) is not the expected <Item> (no namespace)"},
        {"<Item><p:name>a</p:name></Item>", "prefix 'p' of <p:name> is not declared"},
        {"<Item><count>twelve</count></Item>", "In <count>: 'twelve' is not an integer"},
        {"<Item><count>99999999999</count></Item>", "not an integer in range"},
        {"<Item><name><b/></name></Item>", "holds elements where a value belongs"},
        {"<Item><active>yes</active></Item>", "not a boolean"},
        {R"(<Item><part xmlns="urn:parts" size="256"/></Item>)", "attribute 'size'"},
        {R"(<Item><part xmlns="urn:parts" size="1" size="2"/></Item>)", "'size' twice"},
    };
    for (const Case& c : cases) {
        try {
            XmlUtils::FromXml<Item>(c.document, false);
            // Reached only if nothing was thrown. An exception of another type leaves the test
            // body, which the framework reports as a failure.
            ADD_FAILURE() << c.document << " was read";
        } catch (const XmlSerializationException& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
                << c.document << ": " << error.what();
        }
    }
}

TEST(XmlUtilsTest, FilesThatCannotBeReadOrAreTooLargeAreRefused) {
    TestSupport::TempFolder folder;
    EXPECT_THROW(XmlUtils::FromXml<Item>(folder / "missing.xml"), Engine::FileNotFoundException);
    // This path exists but is a folder, so it is refused as unreadable and not as missing.
    EXPECT_THROW(XmlUtils::FromXml<Item>(folder.Path()), Engine::IOException);
    // A sparse file: its size alone refuses it, before a byte is read.
    const fs::path huge = folder / "huge.xml";
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the file is resized.
    std::ofstream(huge) << "<Item>";
    fs::resize_file(huge, XmlUtils::MAX_DOCUMENT_BYTES + 1);
    try {
        XmlUtils::FromXml<Item>(huge);
        ADD_FAILURE() << "a file past the limit was read";
    } catch (const XmlSerializationException& error) {
        // The unclosed Item would raise the same exception type, so only the message shows that
        // the size was the cause.
        EXPECT_NE(std::string(error.what()).find("larger than"), std::string::npos) << error.what();
    }
}

TEST(XmlUtilsTest, AFailedWriteLeavesTheFileAsItWas) {
    TestSupport::TempFolder folder;
    const fs::path file = folder / "item.xml";
    XmlUtils::ToXml(SampleItem(), file);
    const std::string before = ReadBytes(file);
    Item unwritable = SampleItem();
    // U+0007 is not allowed in XML 1.0, not even as a character reference.
    unwritable.name = "bell \x07";
    EXPECT_THROW(XmlUtils::ToXml(unwritable, file), XmlSerializationException);
    // The first two bytes of a three-byte UTF-8 sequence, with the last one missing.
    unwritable.name = "cut \xE2\x82";
    EXPECT_THROW(XmlUtils::ToXml(unwritable, file), XmlSerializationException);
    EXPECT_EQ(ReadBytes(file), before);
    // Only item.xml may remain; a temporary file left behind by a failed write would make the
    // count 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST(XmlUtilsTest, DeepOrHugeInputIsRefusedWithoutExhaustingTheStackOrMemory) {
    // Records nested past the limit, in a document far deeper than any stack would take.
    try {
        XmlUtils::FromXml<Node>(Nested("n", 200000), false);
        ADD_FAILURE() << "a document nested 200000 deep was read";
    } catch (const XmlSerializationException& error) {
        EXPECT_NE(std::string(error.what()).find("levels deep"), std::string::npos)
            << std::string(error.what()).substr(0, 300);
    }
    // The root plus MAX_RECORD_DEPTH records below it: the deepest nesting that must still be
    // read.
    EXPECT_NO_THROW(XmlUtils::FromXml<Node>(Nested("n", XmlUtils::MAX_RECORD_DEPTH + 1), false));
    // Deep elements that map to nothing are passed over.
    EXPECT_EQ(
        XmlUtils::FromXml<Item>("<Item><name>x</name>" + Nested("z", 200000) + "</Item>", false)
            .name,
        "x");
    // Writing a record nested as deep.
    Node deep;
    // Each record gets exactly one child, so no vector grows after its element's address is taken
    // and the pointer stays valid. The loop adds MAX_RECORD_DEPTH + 1 records below the root, one
    // level more than the reading above accepts.
    Node* inner = &deep;
    for (int i = 0; i < XmlUtils::MAX_RECORD_DEPTH + 1; ++i)
        inner = &inner->children.emplace_back();
    EXPECT_THROW(XmlUtils::ToXml(deep), XmlSerializationException);

    std::string manyTags = "<Item>";
    // As many elements as the limit names, besides Item itself. They map to nothing and would
    // otherwise be passed over, so only their number can refuse the document.
    for (size_t i = 0; i < XmlUtils::MAX_MARKUP_ITEMS; ++i)
        manyTags += "<a/>";
    manyTags += "</Item>";
    EXPECT_THROW(XmlUtils::FromXml<Item>(manyTags, false), XmlSerializationException);
    // Spaces after the root element are well-formed XML, which leaves the length as the only
    // reason to refuse.
    const std::string tooLong(XmlUtils::MAX_DOCUMENT_BYTES + 1, ' ');
    EXPECT_THROW(XmlUtils::FromXml<Item>("<Item/>" + tooLong, false), XmlSerializationException);
}

TEST(XmlUtilsTest, NumbersKeepTheirValuesAndTheirXmlForms) {
    struct Case {
        double real;
        std::string text;
    };
    // The infinities take their XML Schema spelling, INF and -INF. NaN is checked further down,
    // because the equality used here can never hold for it.
    const Case cases[] = {
        {0.1, "0.1"}, {1e300, "1e+300"}, {-2.5, "-2.5"}, {INFINITY, "INF"}, {-INFINITY, "-INF"}};
    for (const Case& c : cases) {
        const std::string text = XmlUtils::ToXml(Numbers{.real = c.real}, false, false, true);
        EXPECT_NE(text.find("<real>" + c.text + "</real>"), std::string::npos) << text;
        EXPECT_EQ(XmlUtils::FromXml<Numbers>(text, false).real, c.real) << text;
    }
    // Covers white space around a value, a leading plus, the largest uint64_t and the smallest
    // int8_t.
    const Numbers read = XmlUtils::FromXml<Numbers>(
        "<Numbers><real> NaN </real><single>+1.5</single><large>18446744073709551615</large>"
        "<tiny>-128</tiny></Numbers>",
        false);
    EXPECT_TRUE(std::isnan(read.real));
    EXPECT_EQ(read.single, 1.5f);
    EXPECT_EQ(read.large, UINT64_MAX);
    EXPECT_EQ(read.tiny, -128);
    // The special names are case-sensitive, so inf and nan are refused although INF and NaN are
    // read; hexadecimal, a second point and an empty value are no numbers either.
    for (const char* text : {"inf", "0x10", "1.5.2", "", "nan"}) {
        EXPECT_THROW(XmlUtils::FromXml<Numbers>(
                         std::string("<Numbers><real>") + text + "</real></Numbers>", false),
                     XmlSerializationException)
            << text;
    }
}

TEST(XmlUtilsTest, ABufferSaysItsEncodingByItsByteOrderMarkOrDeclaration) {
    // FF FE marks little-endian UTF-16, so each character has its low byte first: E9 00 is U+00E9,
    // which the record holds as the UTF-8 bytes C3 A9.
    const std::vector<uint8_t> utf16{0xFF, 0xFE, '<', 0, 'I', 0, 't', 0, 'e', 0, 'm', 0, '>',  0,
                                     '<',  0,    'n', 0, 'a', 0, 'm', 0, 'e', 0, '>', 0, 0xE9, 0,
                                     '<',  0,    '/', 0, 'n', 0, 'a', 0, 'm', 0, 'e', 0, '>',  0,
                                     '<',  0,    '/', 0, 'I', 0, 't', 0, 'e', 0, 'm', 0, '>',  0};
    EXPECT_EQ(XmlUtils::FromXml<Item>(std::span<const uint8_t>(utf16)).name, "\xC3\xA9");
    // Has no byte order mark, so the declaration alone tells that the single byte E9 is a
    // character; as UTF-8 it would be invalid.
    const std::string latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Item><name>\xE9</name></Item>";
    const std::vector<uint8_t> bytes(latin1.begin(), latin1.end());
    EXPECT_EQ(XmlUtils::FromXml<Item>(std::span<const uint8_t>(bytes)).name, "\xC3\xA9");
}

}  // namespace
}  // namespace SoapTests
