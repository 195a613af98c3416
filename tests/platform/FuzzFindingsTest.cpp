// Inputs that once took a loader down, found by the fuzz programs (fuzz/) or fed to them by hand. Each
// must now come back as a reported error naming the file, with the game still running. The found inputs
// themselves are kept in fuzz/corpus, beside the minimal cases that show the same faults.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/JsonSupport.h"
#include "platform/Log.h"
#include "platform/PostProcess.h"
#include "platform/SceneFile.h"
#include "platform/Settings.h"
#include "platform/Timeline.h"
#include "platform/World.h"
#include "support/TestContent.h"

namespace {

enum class Loader { Scene, Template, Timeline, Profile, Settings };

struct Finding {
    const char* name;
    Loader loader;
    const char* text;    // the input, or empty to read `corpus`
    const char* corpus;  // a found input under fuzz/corpus
    const char* expect;  // in the reported error
};

std::string corpusFile(const char* rel) {
    std::ifstream in(std::filesystem::path(FUSELAB_CONTENT_DIR) / ".." / "fuzz" / "corpus" / rel, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Hands `text` to the loader the way the game does; returns the reported error ("" when accepted).
std::string load(Loader loader, const std::string& text, fltest::TempContent& files) {
    const fl::Content content = files.content();
    std::string error;
    switch (loader) {
    case Loader::Scene: return fl::parseSceneText(content, text, "Broken.json").errorText();
    case Loader::Template:
        files.file("Broken.json", text);
        return fl::parseTemplateFile(content, files.root() / "Broken.json").errorText();
    case Loader::Timeline:
        if (!fl::TimelineAsset::parse(content, text, "broken.json", error)) return error;
        return "";
    case Loader::Profile:
        if (!fl::PostProcessProfile::parse(text, "broken.json", error)) return error;
        return "";
    case Loader::Settings: {
        files.file("broken-settings.json", text);
        fl::World world{content};
        fl::LogCapture log{true};
        fl::Settings settings(world, files.root() / "broken-settings.json");
        settings.get("shareBaseUrl");
        return log.lines().empty() ? "" : log.lines().front();
    }
    }
    return "";
}

class FuzzFindingsTest : public ::testing::TestWithParam<Finding> {};

TEST_P(FuzzFindingsTest, IsReportedAsAnErrorOfTheFile) {
    const Finding& f = GetParam();
    fltest::TempContent files;
    const std::string text = *f.text ? f.text : corpusFile(f.corpus);
    ASSERT_FALSE(text.empty()) << "missing fuzz/corpus/" << f.corpus;
    std::string error;
    ASSERT_NO_THROW(error = load(f.loader, text, files));
    EXPECT_NE(error.find("roken"), std::string::npos) << "names the file: " << error;
    EXPECT_NE(error.find(f.expect), std::string::npos) << error;
}

// A number past the range of a double is not a syntax error to the JSON reader: it threw its own kind of
// exception, which no loader caught.
const Finding kFindings[] = {
    {"SceneNumberOverflow", Loader::Scene, R"({"objects": [{"name": "A", "position": [1e999, 0, 0]}]})", "", "number overflow"},
    {"TemplateNumberOverflow", Loader::Template, R"({"root": {"name": "A", "scale": [1, 1, -1e400]}})", "", "number overflow"},
    {"TimelineNumberOverflow", Loader::Timeline, R"({"duration": 1e999, "tracks": []})", "", "number overflow"},
    {"TimelineFound", Loader::Timeline, "", "timeline/crash-number-overflow.json", "number overflow"},
    {"ProfileNumberOverflow", Loader::Profile, R"({"effects": [{"type": "Bloom", "intensity": 1e999}]})", "", "number overflow"},
    {"ProfileFound", Loader::Profile, "", "postprocess/crash-number-overflow.json", "number overflow"},
    {"SettingsNumberOverflow", Loader::Settings, R"({"shareBaseUrl": 1e999})", "", "number overflow"},
};

INSTANTIATE_TEST_SUITE_P(Found, FuzzFindingsTest, ::testing::ValuesIn(kFindings),
                         [](const ::testing::TestParamInfo<Finding>& param) { return std::string(param.param.name); });

// A chain of `levels` objects, each the only child of the one before.
std::string chain(size_t levels) {
    std::string text;
    for (size_t i = 0; i < levels; ++i) text += R"({"name": "a", "children": [)";
    for (size_t i = 0; i < levels; ++i) text += "]}";
    return text;
}

// Objects nested thousands deep ran the recursive reader out of stack; 64 levels below a root is the most
// a file may hold, in a scene as in a template.
TEST(FuzzFindingsTest, ObjectsNestedTooDeepAreReportedInsteadOfRecursedInto) {
    struct Case { Loader loader; size_t levels; bool accepted; };
    const Case cases[] = {
        {Loader::Scene, 65, true}, {Loader::Scene, 66, false}, {Loader::Scene, 5000, false},
        {Loader::Template, 65, true}, {Loader::Template, 66, false}, {Loader::Template, 5000, false},
    };
    for (const Case& c : cases) {
        fltest::TempContent files;
        const std::string text = c.loader == Loader::Scene ? R"({"objects": [)" + chain(c.levels) + "]}"
                                                           : R"({"root": )" + chain(c.levels) + "}";
        const std::string error = load(c.loader, text, files);
        SCOPED_TRACE(std::to_string(c.levels) + (c.loader == Loader::Scene ? " levels in a scene" : " levels in a template"));
        if (c.accepted) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find("children: objects nested more than 64 levels deep"), std::string::npos) << error;
        }
    }
}

TEST(FuzzFindingsTest, AnOverflowingNumberIsPlacedAtItsLineAndColumn) {
    nlohmann::json j;
    std::string position, what;
    EXPECT_FALSE(fl::jsonsupport::parseWithPosition("{\n  \"a\": [0, 1e999]\n}", j, position, what));
    EXPECT_EQ(position, "2:12");
    EXPECT_EQ(what, "number overflow parsing '1e999'");
}

} // namespace
