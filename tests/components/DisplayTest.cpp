// Seven-segment displays: one digit's segments by figure, and the countdown display that splits a time
// into hours, minutes and seconds over its digits, built from the kit's real digit and display templates.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "components/DisplayComponent.h"
#include "components/DisplayContainer.h"
#include "platform/Engine.h"
#include "platform/Material.h"
#include "platform/MeshRenderer.h"
#include "support/TestContent.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// The kit's lit and unlit segment materials, which are also the ones a display hands to digits
// that have none of their own.
const char* kOn = "materials/segment_on.json";
const char* kOff = "materials/segment_off.json";

// Segments lit per figure: top, middle, bottom, upper left, upper right, lower left, lower right.
const char* kPatterns[10] = {"1011111", "0000101", "1110110", "1110101", "0101101",
                             "1111001", "1111011", "1000101", "1111111", "1111101"};

// Reads in binary so that the templates are copied byte for byte. A file that cannot be opened
// gives an empty string, not an error here.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DisplayTest : public ::testing::Test {
protected:
    // Runs after the world member has been built but before a test loads its scene, so the files
    // are in place by the time they are needed.
    void SetUp() override {
        // The kit's own templates and materials, so the tests check what the levels will place.
        const std::filesystem::path real(FUSELAB_CONTENT_DIR);
        for (const char* rel : {"prefabs/DisplayDigit.json", "prefabs/Display4.json", "prefabs/Display6.json", kOn, kOff})
            content.file(rel, readFile(real / rel));
        // A third material, neither of the default two, for tests that must tell a digit's own
        // material from the one it is handed.
        content.file("materials/display_blue.json", R"({"color": [0.1, 0.2, 1]})");
    }
    // Takes a JSON array of objects and wraps it as a scene, so a test writes only the objects it
    // needs.
    void load(const std::string& objectsJson) {
        content.scene("Bomb", R"({"objects": )" + objectsJson + "}");
        ASSERT_TRUE(world.loadSceneNow("Bomb")) << world.lastLoadError();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kFrame);
    }
    // Materials are compared by pointer in state(), which relies on the library giving out the
    // same shared object for the same path.
    std::shared_ptr<fl::Material> mat(const char* path) { return world.service<fl::MaterialLibrary>().get(path); }
    // The EXPECT names the missing path but does not stop the test, and the pointer is then
    // dereferenced, so the path has to exist.
    DisplayContainer& display(const char* path) {
        auto* obj = world.findPath(path);
        EXPECT_NE(obj, nullptr) << path;
        return *obj->getComponent<DisplayContainer>();
    }
    DisplayComponent& digit(const char* path) {
        auto* obj = world.findPath(path);
        EXPECT_NE(obj, nullptr) << path;
        return *obj->getComponent<DisplayComponent>();
    }

    // '1' lit, '0' unlit, '?' anything else (several materials, or another one).
    char state(const fl::GameObject* segment, const std::shared_ptr<fl::Material>& on = nullptr) {
        const auto& list = segment->getComponent<fl::MeshRenderer>()->sharedMaterials();
        // A segment must end up with exactly one material. A leftover second one reads as '?' and
        // breaks the pattern instead of going unnoticed.
        if (list.size() != 1) return '?';
        // The lit material is the kit's unless the caller names another, so a digit that lights in
        // blue has to be read with the blue material passed in.
        if (list[0] == (on ? on : mat(kOn))) return '1';
        if (list[0] == mat(kOff)) return '0';
        return '?';
    }
    std::string segments(const DisplayComponent& d, const std::shared_ptr<fl::Material>& on = nullptr) {
        std::string s;
        // Horizontal segments come first, then vertical ones, the same order as in the pattern
        // table, so the two strings can be compared directly.
        for (auto& r : d.HorizontalElements) s += state(r.get(), on);
        for (auto& r : d.VerticalElements) s += state(r.get(), on);
        return s;
    }
    // One digit as read: its figure, '_' when blank, '?' for any other pattern; '.' after it when its point is lit.
    std::string shown(const DisplayComponent& d, const std::shared_ptr<fl::Material>& on = nullptr) {
        const std::string s = segments(d, on);
        // Starts from blank or unknown and is replaced only when a figure's pattern matches. All
        // dark is no figure's pattern, so '_' cannot be overwritten.
        std::string out = s == "0000000" ? "_" : "?";
        for (int f = 0; f < 10; ++f)
            if (s == kPatterns[f]) out = std::to_string(f);
        // A digit without a point reads as one whose point is dark.
        if (d.DotPixel && state(d.DotPixel.get(), on) == '1') out += '.';
        return out;
    }
    // The whole display read left to right (highest digit index first).
    std::string shown(DisplayContainer& c) {
        std::string out;
        // Index 0 is the rightmost digit, so the list is walked backwards; i-- > 0 stops at zero
        // without the unsigned index wrapping. Each entry must hold a digit, so lists with broken
        // entries are read digit by digit.
        for (size_t i = c.DisplaysList.size(); i-- > 0;) out += shown(*c.DisplaysList[i]->getComponent<DisplayComponent>());
        return out;
    }

    fl::LogCapture log{true};
    // Must stay above the world, which is built from it; members are built in this order and
    // destroyed in reverse, so the files outlive the world.
    fltest::TempContent content;
    fl::World world{content.content()};
};

// Both displays sit in one scene, so each time can be checked on four and on six digits together.
const char* kBothDisplays = R"([{"name": "Bomb", "children": [
    {"prefab": "Display4", "name": "Short"}, {"prefab": "Display6", "name": "Long"}]}])";

// ---------------------------------------------------------------- one digit

TEST_F(DisplayTest, EveryFigureLightsItsRowOfSegments) {
    // The empty key overrides the template's root object. A digit standing alone has no display to
    // hand it materials, so the test names them and switches the digit on itself.
    load(R"([{"prefab": "DisplayDigit", "name": "D", "overrides": {"": {"components": {"DisplayComponent":
        {"Active": "materials/segment_on.json", "Unactive": "materials/segment_off.json", "IsActive": true}}}}}])");
    DisplayComponent& d = digit("D");
    // The same digit draws all ten figures in turn, so segments also have to go dark again: from 0
    // to 1, four of the six lit ones do.
    for (int f = 0; f < 10; ++f) {
        d.Input_Digit = static_cast<float>(f);
        d.UpdateOutput();
        EXPECT_EQ(segments(d), kPatterns[f]) << "figure " << f;
        EXPECT_EQ(state(d.DotPixel.get()), '0') << "figure " << f;
    }
}

TEST_F(DisplayTest, FigureIsTruncatedTowardZeroAndOutOfRangeKeepsSegments) {
    load(R"([{"prefab": "DisplayDigit", "name": "D", "overrides": {"": {"components": {"DisplayComponent":
        {"Active": "materials/segment_on.json", "Unactive": "materials/segment_off.json", "IsActive": true}}}}}])");
    DisplayComponent& d = digit("D");
    struct Case {
        // The figure drawn first and the one then tried on top of it. When the second is out of
        // range, the first should remain visible.
        float before, figure;
        bool useDot;
        const char* want;
    };
    // The fraction is dropped, so 7.9 draws 7 and -0.99 draws 0. A whole part outside 0 to 9, such
    // as 10 or -1, leaves the segments as they were, but the point is still set, which turns 4
    // into "4.".
    const Case cases[] = {
        {1, 7.9f, false, "7"},    {1, -0.5f, false, "0"},   {1, 9.99f, true, "9."},
        {4, 10.0f, false, "4"},   {4, -1.0f, true, "4."},   {8, 1e9f, false, "8"},
        {3, -0.99f, true, "0."},
    };
    for (const Case& c : cases) {
        // The first drawing has its point off, so a lit point in the result can only come from the
        // second.
        d.UseDot = false;
        d.Input_Digit = c.before;
        d.UpdateOutput();
        d.UseDot = c.useDot;
        d.Input_Digit = c.figure;
        d.UpdateOutput();
        EXPECT_EQ(shown(d), c.want) << "figure " << c.figure << " after " << c.before;
    }
}

TEST_F(DisplayTest, InactiveDigitIsBlankWhateverItsFigureAndPoint) {
    load(R"([{"prefab": "DisplayDigit", "name": "D", "overrides": {"": {"components": {"DisplayComponent":
        {"Active": "materials/segment_on.json", "Unactive": "materials/segment_off.json", "IsActive": true,
         "Input_Digit": 8, "UseDot": true}}}}}])");
    DisplayComponent& d = digit("D");
    d.UpdateOutput();
    EXPECT_EQ(shown(d), "8.");
    // The figure 8 and the point stay set, so only the switch can be what blanks them.
    d.IsActive = false;
    d.UpdateOutput();
    EXPECT_EQ(segments(d), "0000000");
    EXPECT_EQ(state(d.DotPixel.get()), '0');
    // Blank even for a figure the table does not have.
    d.Input_Digit = 12.0f;
    d.UpdateOutput();
    EXPECT_EQ(shown(d), "_");
}

TEST_F(DisplayTest, LightingLeavesTheSegmentJustOneMaterial) {
    // Figure 1 lights UpperRight and darkens Top, and both start with two materials. This covers
    // replacing the whole list when lighting as well as when unlighting.
    load(R"([{"prefab": "DisplayDigit", "name": "D", "overrides": {
        "": {"components": {"DisplayComponent": {"Active": "materials/display_blue.json",
             "Unactive": "materials/segment_off.json", "IsActive": true, "Input_Digit": 1}}},
        "UpperRight": {"components": {"MeshRenderer": {"materials": ["materials/segment_off.json", "materials/segment_on.json"]}}},
        "Top": {"components": {"MeshRenderer": {"materials": ["materials/segment_on.json", "materials/display_blue.json"]}}}}}])");
    DisplayComponent& d = digit("D");
    d.UpdateOutput();
    EXPECT_EQ(segments(d, mat("materials/display_blue.json")), "0000101");
}

TEST_F(DisplayTest, MissingPointOrRendererOrSegmentsAreSkipped) {
    // Three digits with gaps: one with a null point, one whose point is an object without a
    // renderer, and one with a single horizontal and two vertical segments.
    load(R"([{"prefab": "DisplayDigit", "name": "NoDot", "overrides": {"": {"components": {"DisplayComponent":
                {"Active": "materials/segment_on.json", "Unactive": "materials/segment_off.json", "IsActive": true,
                 "Input_Digit": 3, "UseDot": true, "DotPixel": null}}}}},
             {"prefab": "DisplayDigit", "name": "BareDot", "overrides": {"": {"components": {"DisplayComponent":
                {"Active": "materials/segment_on.json", "Unactive": "materials/segment_off.json", "IsActive": true,
                 "Input_Digit": 5, "UseDot": true, "DotPixel": "Plain"}}}}},
             {"prefab": "DisplayDigit", "name": "Short", "overrides": {"": {"components": {"DisplayComponent":
                {"Active": "materials/segment_on.json", "Unactive": "materials/segment_off.json", "IsActive": true,
                 "Input_Digit": 2, "UseDot": true, "HorizontalElements": ["Short/Top"],
                 "VerticalElements": ["Short/UpperLeft", "Short/UpperRight"]}}}}},
             {"name": "Plain"}])");
    DisplayComponent& noDot = digit("NoDot");
    noDot.UpdateOutput();
    EXPECT_EQ(segments(noDot), kPatterns[3]);
    DisplayComponent& bareDot = digit("BareDot");
    bareDot.UpdateOutput();
    EXPECT_EQ(segments(bareDot), kPatterns[5]);
    // A digit short of segments sets the ones it has, in their places, and its point.
    DisplayComponent& shortDigit = digit("Short");
    shortDigit.UpdateOutput();
    // Figure 2 is 111 across and 0110 down. The short digit has only the first of the one group
    // and the first two of the other, which gives 1 and 01.
    EXPECT_EQ(segments(shortDigit), "101");
    EXPECT_EQ(state(world.findPath("Short/Dot")), '1');
    // A segment object destroyed under the digit is skipped too.
    world.destroy(world.findPath("NoDot/Middle"));
    noDot.Input_Digit = 8;
    noDot.UpdateOutput();
    EXPECT_EQ(state(world.findPath("NoDot/Top")), '1');
    // LowerLeft is dark in the 3 drawn before and lit in 8, so this shows that drawing went on
    // past the missing segment.
    EXPECT_EQ(state(world.findPath("NoDot/LowerLeft")), '1');
}

// ---------------------------------------------------------------- the display

TEST_F(DisplayTest, TimesSplitIntoHoursMinutesAndSeconds) {
    load(kBothDisplays);
    // One frame runs the displays' start step, which hands the digits their materials and switches
    // them on.
    frames(1);
    struct Case {
        // A time in seconds and how the four-digit and six-digit displays should read, with points
        // between the pairs.
        float t;
        const char* four;
        const char* six;
    };
    // Traced for 45296.7: 12 hours are 43200, the remaining 2096 give 34 minutes and 56 seconds,
    // and the fraction is dropped. The short display leaves the hours out and does not add them to
    // the minutes, so 3725 reads 02.05.
    const Case cases[] = {
        {125.5f, "02.05", "00.02.05"},   {3725.0f, "02.05", "01.02.05"},  {59.99f, "00.59", "00.00.59"},
        {0.0f, "00.00", "00.00.00"},     {600.0f, "10.00", "00.10.00"},   {45296.7f, "34.56", "12.34.56"},
        {86399.0f, "59.59", "23.59.59"}, {3599.5f, "59.59", "00.59.59"},
    };
    for (const Case& c : cases) {
        for (auto* path : {"Bomb/Short", "Bomb/Long"}) {
            DisplayContainer& d = display(path);
            d.InputTimeInSeconds = c.t;
            d.UpdateAllDisplays();
        }
        EXPECT_EQ(shown(display("Bomb/Short")), c.four) << "t = " << c.t;
        EXPECT_EQ(shown(display("Bomb/Long")), c.six) << "t = " << c.t;
    }
    // The digits hold the figures and points they were given, right to left.
    DisplayContainer& longDisplay = display("Bomb/Long");
    longDisplay.InputTimeInSeconds = 45296.7f;
    longDisplay.UpdateAllDisplays();
    const float figures[] = {6, 5, 4, 3, 2, 1};
    // The points belong to the units of the minutes, at index 2, and of the hours, at index 4,
    // because a point is drawn after its digit.
    const bool dots[] = {false, false, true, false, true, false};
    for (size_t i = 0; i < 6; ++i) {
        auto* d = longDisplay.DisplaysList[i]->getComponent<DisplayComponent>();
        EXPECT_EQ(d->Input_Digit, figures[i]) << i;
        EXPECT_EQ(d->UseDot, dots[i]) << i;
        EXPECT_TRUE(d->IsActive) << i;
    }
}

TEST_F(DisplayTest, NegativeTimeLeavesTheSecondsUnitsAsTheyWere) {
    load(kBothDisplays);
    frames(1);
    DisplayContainer& d = display("Bomb/Long");
    // Leaves an 8 in the seconds units, a figure that could not be mistaken for a freshly drawn 0.
    d.InputTimeInSeconds = 3728.0f;
    d.UpdateAllDisplays();
    ASSERT_EQ(shown(d), "01.02.08");
    d.InputTimeInSeconds = -1.5f;
    d.UpdateAllDisplays();
    // -1.5 is cut to -1, which goes to the units digit as it is. That figure is out of range, so
    // the old 8 stays, while the other digits get 0 and are redrawn.
    EXPECT_EQ(d.DisplaysList[0]->getComponent<DisplayComponent>()->Input_Digit, -1.0f);
    EXPECT_EQ(shown(d), "00.00.08");
}

TEST_F(DisplayTest, SwitchedOffBlanksEveryDigitAndPointAndStaysOff) {
    // A seventh digit past the hours keeps its own figure and point while on.
    load(R"([{"prefab": "Display6", "name": "Clock",
        "children": [{"prefab": "DisplayDigit", "name": "Digit_6", "overrides": {"": {"components": {"DisplayComponent":
            {"Input_Digit": 3, "UseDot": true}}}}}],
        "overrides": {"": {"components": {"DisplayContainer": {"InputTimeInSeconds": 3725,
            "DisplaysList": ["Clock/Digit_0", "Clock/Digit_1", "Clock/Digit_2", "Clock/Digit_3", "Clock/Digit_4",
                             "Clock/Digit_5", "Clock/Digit_6"]}}}}}])");
    frames(1);
    DisplayContainer& d = display("Clock");
    EXPECT_TRUE(d.IsOn);
    d.UpdateAllDisplays();
    // 3725 seconds fill six digits as 01.02.05; the seventh is given no figure and still shows its
    // own 3 and point.
    EXPECT_EQ(shown(d), "3.01.02.05");
    d.IsOn = false;
    d.UpdateAllDisplays();
    // Switching off reaches the seventh digit as well, although the time is never written to it.
    EXPECT_EQ(shown(d), "_______");
    for (size_t i = 0; i < d.DisplaysList.size(); ++i) EXPECT_FALSE(d.DisplaysList[i]->getComponent<DisplayComponent>()->IsActive);
    // Later times do not light it again.
    d.InputTimeInSeconds = 100.0f;
    d.UpdateAllDisplays();
    // Frames are stepped too, so neither a direct redraw nor the display's own steps may light the
    // digits again.
    frames(3);
    EXPECT_EQ(shown(d), "_______");
}

TEST_F(DisplayTest, StartHandsOutDefaultMaterialsWithoutRedrawing) {
    // 754 seconds are 12 minutes 34, so the digits from index 0 up are 4, 3, 2 and 1. One digit
    // brings its own lit material and another its own unlit one, which the start step must not
    // replace.
    load(R"([{"prefab": "Display4", "name": "Clock", "overrides": {
        "Digit_1": {"components": {"DisplayComponent": {"Active": "materials/display_blue.json"}}},
        "Digit_2": {"components": {"DisplayComponent": {"Unactive": "materials/display_blue.json"}}},
        "": {"components": {"DisplayContainer": {"InputTimeInSeconds": 754}}}}}])");
    DisplayContainer& d = display("Clock");
    auto* d0 = d.DisplaysList[0]->getComponent<DisplayComponent>();
    auto* d1 = d.DisplaysList[1]->getComponent<DisplayComponent>();
    auto* d2 = d.DisplaysList[2]->getComponent<DisplayComponent>();
    // The template's digits begin switched off; the display's start step in the first frame
    // switches them on.
    EXPECT_FALSE(d0->IsActive);
    frames(1);
    EXPECT_TRUE(d0->IsActive);
    EXPECT_EQ(d0->Active.path, kOn);
    EXPECT_EQ(d0->Unactive.path, kOff);
    EXPECT_EQ(d1->Active.path, "materials/display_blue.json");
    EXPECT_EQ(d1->Unactive.path, kOff);
    EXPECT_EQ(d2->Active.path, kOn);
    EXPECT_EQ(d2->Unactive.path, "materials/display_blue.json");
    // Nothing drawn yet: every segment still has the template's unlit material.
    EXPECT_EQ(shown(d), "____");
    d.UpdateAllDisplays();
    EXPECT_EQ(shown(*d0), "4");
    EXPECT_EQ(shown(*d.DisplaysList[3]->getComponent<DisplayComponent>()), "1");
    // Each digit lights and unlights with its own material where it has one.
    EXPECT_EQ(segments(*d1, mat("materials/display_blue.json")), kPatterns[3]);
    // Figure 2 is 1110110. Its two dark segments carry the blue material, which is neither of the
    // kit's two, so they read as '?'.
    EXPECT_EQ(segments(*d2), "111?11?");
    EXPECT_EQ(state(d2->DotPixel.get()), '1');
}

TEST_F(DisplayTest, DrawnThroughTheRegistryBeforeItsOwnStart) {
    // The rig writes the start time and draws in its own start step, which may come first.
    load(R"([{"prefab": "Display4", "name": "Clock"}])");
    // No frame has been stepped yet, so drawing has to work on digits that the start step has not
    // prepared.
    fl::GameObject* clock = world.findPath("Clock");
    const fl::ComponentClass* cls = fl::Registry::global().find("DisplayContainer");
    ASSERT_NE(cls, nullptr);
    // The time is set and the drawing called by name through the registry, without using the class
    // directly. Both calls report success, so a renamed field or operation fails here.
    ASSERT_TRUE(cls->field("InputTimeInSeconds")->set(*fl::componentOfClass(clock, "DisplayContainer"), fl::Value(125.5f)));
    ASSERT_TRUE(fl::callOperation(clock, "DisplayContainer", "UpdateAllDisplays"));
    EXPECT_EQ(shown(display("Clock")), "02.05");
    // The display's own start step runs now, after the drawing, and must not disturb what is
    // shown.
    frames(2);
    EXPECT_EQ(shown(display("Clock")), "02.05");
    // The rig's StopDisplay clears the flag by name.
    ASSERT_TRUE(cls->field("IsOn")->set(*fl::componentOfClass(clock, "DisplayContainer"), fl::Value(false)));
    ASSERT_TRUE(fl::callOperation(clock, "DisplayContainer", "UpdateAllDisplays"));
    EXPECT_EQ(shown(display("Clock")), "____");
}

TEST_F(DisplayTest, BrokenEntriesInTheDigitListAreSkipped) {
    // The second entry is an object without a digit and the third is null, with real digits on
    // both sides of them.
    load(R"([{"prefab": "Display4", "name": "Clock", "children": [{"name": "Plain"}], "overrides": {
        "": {"components": {"DisplayContainer": {"InputTimeInSeconds": 754,
            "DisplaysList": ["Clock/Digit_0", "Clock/Plain", null, "Clock/Digit_3"]}}}}}])");
    frames(1);
    DisplayContainer& d = display("Clock");
    d.UpdateAllDisplays();
    EXPECT_EQ(shown(*d.DisplaysList[0]->getComponent<DisplayComponent>()), "4");
    // Skipped entries keep their places: the digit at index 3 still gets the tens of minutes, the
    // 1 of 12.34, and does not move down to fill the gap.
    EXPECT_EQ(shown(*d.DisplaysList[3]->getComponent<DisplayComponent>()), "1");
    // Leaves a reference in the list whose object is gone. Only index 0 is read afterwards, since
    // no other entry holds a digit any more.
    world.destroy(world.findPath("Clock/Digit_3"));
    d.InputTimeInSeconds = 5.0f;
    d.UpdateAllDisplays();
    EXPECT_EQ(shown(*d.DisplaysList[0]->getComponent<DisplayComponent>()), "5");
}

} // namespace
