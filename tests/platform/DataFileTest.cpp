// Data files as a plain tree for game code: every kind of value, members in file order, and one error
// line for a malformed file, one that holds no object, a missing one and a path that leaves the content
// folder.

#include <string>

#include <gtest/gtest.h>

#include "platform/DataFile.h"
#include "support/TestContent.h"

namespace {

TEST(DataFile, ReadsEveryKindOfValueWithMembersInFileOrder) {
    fltest::TempContent content;
    content.file("data/page.json", R"({"z": null, "b": true, "i": 7, "f": 2.5, "s": "t\u00e9", "l": [1, "x"], "o": {"y": 1, "a": 2}})");
    fl::DataNode root;
    std::string error;
    ASSERT_TRUE(fl::readDataFile(content.content(), "data/page.json", root, error)) << error;
    ASSERT_TRUE(root.isObject());
    std::string order;
    for (const auto& [name, value] : root.members) order += name;
    // The names are out of alphabetical order on purpose of this check: a sorted container would
    // give "bfilosz".
    EXPECT_EQ(order, "zbifslo");
    EXPECT_EQ(root.find("z")->kind, fl::DataNode::Kind::Null);
    EXPECT_TRUE(root.find("b")->boolean);
    EXPECT_EQ(root.find("i")->kind, fl::DataNode::Kind::Integer);
    // An integer is read through the same `number` field as a fraction; only `kind` tells them
    // apart.
    EXPECT_EQ(root.find("i")->number, 7.0);
    EXPECT_STREQ(root.find("f")->kindName(), "a number");
    // U+00E9 comes out as its two UTF-8 bytes.
    EXPECT_EQ(root.find("s")->text, "t\xC3\xA9");
    ASSERT_TRUE(root.find("l")->isList());
    EXPECT_EQ(root.find("l")->items[1].text, "x");
    EXPECT_EQ(root.find("o")->members.front().first, "y");
    EXPECT_EQ(root.find("missing"), nullptr);
    EXPECT_EQ(root.find("l")->find("x"), nullptr) << "a list has no members";
    EXPECT_TRUE(fl::hasDataFile(content.content(), "data/page.json"));
    EXPECT_FALSE(fl::hasDataFile(content.content(), "data/other.json"));
    // The folder exists, but only a file counts.
    EXPECT_FALSE(fl::hasDataFile(content.content(), "data"));
}

TEST(DataFile, AFileThatCannotBeReadGivesOneLineNamingIt) {
    fltest::TempContent content;
    content.file("data/bad.json", "{\n  \"a\": [1, 2,\n}");
    content.file("data/list.json", "[1, 2]");
    struct Case {
        const char* path;
        const char* message;
    };
    // The last two paths leave the content folder in different ways, one by climbing out and one
    // by being absolute, and must get the same refusal.
    const Case cases[] = {
        {"data/bad.json", "data/bad.json:3:1: malformed JSON"},
        {"data/list.json", "data/list.json: expected an object, got a list"},
        {"data/none.json", "data/none.json: cannot be read"},
        {"../outside.json", "../outside.json: data path must stay inside the content folder"},
        {"/etc/passwd", "/etc/passwd: data path must stay inside the content folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fl::DataNode root;
        std::string error;
        EXPECT_FALSE(fl::readDataFile(content.content(), c.path, root, error));
        // Compares only the start, so the parser's own detail may follow "malformed JSON".
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        // The message must stay on one line even when the faulty text spans several.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

} // namespace
