// Post-processing profiles and volumes: parameter blending per kind, enumeration order, profiles from
// files and by type, and the depth-of-field flag reached through a camera's volume.

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/PostProcess.h"
#include "platform/Resources.h"
#include "support/TestContent.h"

namespace {

using fl::ParameterKind;

// Substring match, used so that a test can pin the telling part of an error message without
// repeating all of it.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Parses under a fixed file name and records a test failure with the parser's message when the
// result is null. EXPECT is used because ASSERT cannot return from a function with a result, so a
// null profile still reaches the caller, which must check it before use.
std::shared_ptr<fl::PostProcessProfile> parseOrFail(const std::string& json) {
    std::string error;
    auto p = fl::PostProcessProfile::parse(json, "postprocess/test.json", error);
    EXPECT_NE(p, nullptr) << error;
    return p;
}

TEST(PostProcessTest, ParametersInterpolateAtZeroHalfAndOneForEachKind) {
    fl::FloatParameter f0{2.0f}, f1{6.0f}, f{0.0f};
    fl::IntParameter i0{3}, i1{9}, i{0};
    fl::BoolParameter b0{false}, b1{true}, b{false};
    fl::ColorParameter c0{fl::Color(0, 0.2f, 1, 1)}, c1{fl::Color(1, 0.4f, 0, 0)}, c{};
    fl::VectorParameter v0{fl::Vec4(0.5f, 0.5f, 0, 0)}, v1{fl::Vec4(1.5f, -0.5f, 2, 0)}, v{};
    // One blend to check. The base pointers drive interp, while expect reads the result through
    // the concrete local it captures, because value has a different type in each kind. The row
    // owns nothing, so the parameters above must outlive the table.
    struct Row {
        fl::Parameter* dest;
        const fl::Parameter* from;
        const fl::Parameter* to;
        std::function<void(float t)> expect;
    };
    // At t = 0.25 the float row expects 2 + 4 * 0.25 = 3 and the colour row (0.25, 0.25, 0.75,
    // 0.75), while the int is still 3 and the bool still false. Colours and vectors blend in each
    // component, alpha included.
    const Row rows[] = {
        {&f, &f0, &f1, [&](float t) { EXPECT_FLOAT_EQ(f.value, 2.0f + 4.0f * t); }},
        {&i, &i0, &i1, [&](float t) { EXPECT_EQ(i.value, t >= 0.5f ? 9 : 3) << "ints step at 0.5"; }},
        {&b, &b0, &b1, [&](float t) { EXPECT_EQ(b.value, t >= 0.5f) << "bools step at 0.5"; }},
        {&c, &c0, &c1, [&](float t) { EXPECT_EQ(c.value, fl::Color(t, 0.2f + 0.2f * t, 1 - t, 1 - t)); }},
        {&v, &v0, &v1, [&](float t) { EXPECT_EQ(v.value, fl::Vec4(0.5f + t, 0.5f - t, 2 * t, 0)); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(fl::parameterKindName(r.dest->kind()));
        // 0.25 lies below the step of ints and bools and 0.5 exactly on it, so the pair shows that
        // the step already takes the end value at 0.5 itself.
        for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
            SCOPED_TRACE("t = " + std::to_string(t));
            // The same destination is reused for each t and still holds the previous result, so
            // interp has to work from its two inputs alone and not from what the destination held.
            r.dest->interp(*r.from, *r.to, t);
            r.expect(t);
        }
        EXPECT_FALSE(r.dest->overrideState) << "blending leaves the override flag alone";
    }
    // Parameters of another kind do not blend.
    f.value = 7.0f;
    // 7 is neither end of the int pair (3 and 9) nor their midpoint 6, so an unchanged 7 shows
    // that nothing was written.
    f.interp(i0, i1, 0.5f);
    EXPECT_EQ(f.value, 7.0f);
    // The typed cast gives null for another kind, and the very same object for its own kind.
    EXPECT_EQ(f.as<fl::IntParameter>(), nullptr);
    EXPECT_EQ(f.as<fl::FloatParameter>(), &f);
}

TEST(PostProcessTest, ParametersEnumerateInDeclarationOrder) {
    // Expected parameters of one effect, in index order. The order matters because callers pair
    // parameters of two profiles by index, as the blending test below does.
    struct Expected {
        const char* type;
        std::vector<std::pair<std::string, ParameterKind>> params;
    };
    const Expected table[] = {
        {"DepthOfField",
         {{"focusDistance", ParameterKind::Float}, {"aperture", ParameterKind::Float}, {"focalLength", ParameterKind::Float},
          {"kernelSize", ParameterKind::Int}}},
        {"Bloom",
         {{"intensity", ParameterKind::Float}, {"threshold", ParameterKind::Float}, {"softKnee", ParameterKind::Float},
          {"color", ParameterKind::ColorRGBA}, {"fastMode", ParameterKind::Bool}}},
        {"Vignette",
         {{"intensity", ParameterKind::Float}, {"smoothness", ParameterKind::Float}, {"roundness", ParameterKind::Float},
          {"color", ParameterKind::ColorRGBA}, {"center", ParameterKind::Vector}, {"rounded", ParameterKind::Bool}}},
        {"ColorGrading",
         {{"postExposure", ParameterKind::Float}, {"contrast", ParameterKind::Float}, {"saturation", ParameterKind::Float},
          {"hueShift", ParameterKind::Float}, {"temperature", ParameterKind::Float}, {"tint", ParameterKind::Float},
          {"colorFilter", ParameterKind::ColorRGBA}, {"tonemapper", ParameterKind::Int}}},
    };
    // A newly registered effect type makes this fail until it gets a row in the table. Only the
    // number of types is compared here, not their order.
    ASSERT_EQ(fl::effectTypeNames().size(), std::size(table));
    for (const Expected& e : table) {
        SCOPED_TRACE(e.type);
        auto effect = fl::makeEffect(e.type);
        ASSERT_NE(effect, nullptr);
        EXPECT_STREQ(effect->typeName(), e.type);
        // This has to stop the test on a mismatch, since the loop below indexes the effect by the
        // expected count.
        ASSERT_EQ(effect->parameterCount(), e.params.size());
        for (size_t k = 0; k < e.params.size(); ++k) {
            EXPECT_EQ(effect->parameterName(k), e.params[k].first);
            EXPECT_EQ(effect->parameter(k).kind(), e.params[k].second);
            // Comparing addresses shows that lookup by name and by index reach the same object, so
            // a write through one is seen through the other.
            EXPECT_EQ(effect->findParameter(e.params[k].first), &effect->parameter(k));
        }
    }
    // The members are the enumerated parameters.
    fl::Vignette vignette;
    // Counting from zero, center follows intensity, smoothness, roundness and color, which gives
    // index 4. Equal addresses mean that enumeration hands out the member itself and not a copy.
    EXPECT_EQ(&vignette.parameter(4), &vignette.center);
    EXPECT_EQ(fl::makeEffect("MotionBlur"), nullptr);
}

TEST(PostProcessTest, EffectSettingsAreAddedAndFoundByType) {
    fl::PostProcessProfile profile;
    EXPECT_EQ(profile.size(), 0u);
    EXPECT_FALSE(profile.has<fl::Bloom>());
    fl::Bloom* bloom = profile.addSettings<fl::Bloom>();
    ASSERT_NE(bloom, nullptr);
    fl::EffectSettings* vignette = profile.addSettings("Vignette");
    ASSERT_NE(vignette, nullptr);
    EXPECT_EQ(vignette->type(), typeid(fl::Vignette));
    // Adding a type again returns the existing settings, and an unknown name adds nothing. The
    // four add calls therefore leave two entries.
    EXPECT_EQ(profile.addSettings<fl::Bloom>(), bloom) << "one per type";
    EXPECT_EQ(profile.addSettings("Sharpen"), nullptr);
    ASSERT_EQ(profile.size(), 2u);
    // Indexes follow the order in which the effects were added.
    EXPECT_EQ(&profile.settings(0), bloom);
    EXPECT_EQ(&profile.settings(1), vignette);
    EXPECT_EQ(profile.get<fl::Bloom>(), bloom);
    EXPECT_EQ(profile.find("Vignette"), vignette);
    EXPECT_EQ(profile.get<fl::DepthOfField>(), nullptr);

    // New settings have the defaults and nothing overridden; a clone is a deep copy.
    EXPECT_FLOAT_EQ(bloom->threshold.value, 1.0f);
    EXPECT_FALSE(bloom->threshold.overrideState);
    // setOverride stores the value and raises the override flag in one call; both are checked on
    // the clone below.
    bloom->intensity.setOverride(3.0f);
    // Changed before cloning, so that a copy built from fresh defaults would be told apart from a
    // real one.
    bloom->active = false;
    auto copy = profile.clone();
    ASSERT_EQ(copy->size(), 2u);
    fl::Bloom* copied = copy->get<fl::Bloom>();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, bloom);
    EXPECT_FALSE(copied->active);
    EXPECT_FLOAT_EQ(copied->intensity.value, 3.0f);
    EXPECT_TRUE(copied->intensity.overrideState);
    // Written after cloning: the original keeps its 3, so the two profiles share no parameter
    // storage.
    copied->intensity.value = 9.0f;
    EXPECT_FLOAT_EQ(bloom->intensity.value, 3.0f);
    EXPECT_EQ(copy->settings(1).type(), typeid(fl::Vignette));
    // Removal comes last because the checks above still read through the bloom pointer.
    EXPECT_TRUE(profile.removeSettings<fl::Bloom>());
    EXPECT_EQ(profile.size(), 1u);
}

TEST(PostProcessTest, ProfileFromJson) {
    // The text covers each way to give a parameter: a plain value, an object with value and
    // override, an object with the override flag alone, and leaving it out.
    auto p = parseOrFail(R"({"effects": [
      {"type": "DepthOfField", "active": false, "focusDistance": 3.5, "aperture": {"value": 8, "override": false},
       "kernelSize": 2},
      {"type": "Vignette", "intensity": 0.35, "color": [0.1, 0, 0], "center": [0.4, 0.6], "rounded": true,
       "roundness": {"override": true}}]})");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->size(), 2u);
    auto* dof = p->get<fl::DepthOfField>();
    ASSERT_NE(dof, nullptr);
    EXPECT_FALSE(dof->active);
    EXPECT_FLOAT_EQ(dof->focusDistance.value, 3.5f);
    EXPECT_TRUE(dof->focusDistance.overrideState) << "a plain value is an override";
    EXPECT_FLOAT_EQ(dof->aperture.value, 8.0f);
    EXPECT_FALSE(dof->aperture.overrideState);
    EXPECT_FLOAT_EQ(dof->focalLength.value, 50.0f) << "left out: the default";
    EXPECT_FALSE(dof->focalLength.overrideState);
    EXPECT_EQ(dof->kernelSize.value, 2);
    auto* v = p->get<fl::Vignette>();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->active);
    // Three numbers are enough for a colour, and alpha then becomes 1. A vector's missing
    // components become 0 instead, as the next check shows.
    EXPECT_EQ(v->color.value, fl::Color(0.1f, 0, 0, 1));
    EXPECT_EQ(v->center.value, fl::Vec4(0.4f, 0.6f, 0, 0));
    EXPECT_TRUE(v->rounded.value);
    // Only the flag was given, so the value stays at its default of 1 while the parameter still
    // counts as overridden.
    EXPECT_FLOAT_EQ(v->roundness.value, 1.0f);
    EXPECT_TRUE(v->roundness.overrideState);
}

TEST(PostProcessTest, BrokenProfilesAreReportedWithFileAndField) {
    // The expected text is a part of the message. The first two rows include the file name; the
    // others start at the effect's index and type, followed by the field where one is at fault.
    struct Case {
        const char* json;
        const char* expected;
    };
    // In the first row the text is 13 characters long, so 1:14 points just past its end, where the
    // parser ran out of input.
    const Case cases[] = {
        {R"({"effects": [)", "postprocess/test.json:1:14: malformed JSON"},
        {R"({"effect": []})", "postprocess/test.json: effects: a profile file is an object"},
        {R"({"effects": [{"type": "Blur"}]})", "effects[0] (Blur): unknown effect type (known: DepthOfField, Bloom, Vignette, ColorGrading)"},
        {R"({"effects": [{"type": "Bloom"}, {"type": "Bloom"}]})", "effects[1] (Bloom): a profile holds one Bloom only"},
        {R"({"effects": [{"type": "Bloom", "glow": 1}]})", "effects[0] (Bloom).glow: unknown parameter of Bloom"},
        {R"({"effects": [{"type": "Bloom", "intensity": "high"}]})", "effects[0] (Bloom).intensity: expected a number, got a string (float)"},
        {R"({"effects": [{"type": "Bloom", "color": [1, 1]}]})", "effects[0] (Bloom).color: expected a colour of 3 or 4 numbers"},
        {R"({"effects": [{"type": "DepthOfField", "kernelSize": 1.5}]})", "effects[0] (DepthOfField).kernelSize: expected an integer"},
        {R"({"effects": [{"type": "Vignette", "rounded": {"value": 1}}]})", "effects[0] (Vignette).rounded: expected true or false"},
        {R"({"effects": [{"type": "Vignette", "active": "yes"}]})", "effects[0] (Vignette).active: expected true or false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        EXPECT_EQ(fl::PostProcessProfile::parse(c.json, "postprocess/test.json", error), nullptr);
        EXPECT_TRUE(contains(error, c.expected)) << error;
    }

    // A volume with a broken profile reports it with its object, and has no profile.
    fl::LogCapture log{true};
    fltest::TempContent files;
    files.file("postprocess/bad.json", R"({"effects": [{"type": "Bloom", "intensity": "high"}]})");
    files.scene("S", R"({"scene": "S", "objects": [{"name": "Cam", "components": [
      {"type": "PostProcessVolume", "fields": {"profile": "postprocess/bad.json"}}]}]})");
    fl::World world{files.content()};
    // The load itself succeeds: a bad profile counts as one world error and leaves the volume
    // without an instance, but does not stop the scene.
    ASSERT_TRUE(world.loadSceneNow("S"));
    EXPECT_EQ(world.errorCount(), 1);
    EXPECT_TRUE(log.contains("Cam:PostProcessVolume: profile postprocess/bad.json: "));
    EXPECT_EQ(world.findPath("Cam")->getComponent<fl::PostProcessVolume>()->instance(), nullptr);
}

TEST(PostProcessTest, DepthOfFieldFlagIsReachedThroughTheCamerasVolume) {
    fl::LogCapture log{true};
    fltest::TempContent files;
    files.file("postprocess/level.json", R"({"effects": [
      {"type": "DepthOfField", "active": false, "focusDistance": 3},
      {"type": "Bloom", "intensity": 1}]})");
    files.scene("Level", R"({"scene": "Level", "objects": [
      {"name": "Camera", "components": [
        {"type": "Camera", "fields": {"isMain": true}},
        {"type": "PostProcessVolume", "fields": {"profile": "postprocess/level.json", "weight": 0.75, "priority": 2}}]}]})");
    fl::World world{files.content()};
    ASSERT_TRUE(world.loadSceneNow("Level")) << world.lastLoadError();

    fl::Camera* cam = fl::Camera::main(world);
    ASSERT_NE(cam, nullptr);
    fl::PostProcessVolume* volume = fl::PostProcessVolume::ofCamera(*cam);
    ASSERT_NE(volume, nullptr);
    // The scene text does not set isGlobal, so this is the value the component has by itself.
    EXPECT_TRUE(volume->isGlobal);
    EXPECT_FLOAT_EQ(volume->weight, 0.75f);
    EXPECT_FLOAT_EQ(volume->priority, 2.0f);
    ASSERT_NE(volume->instance(), nullptr);
    auto* dof = volume->instance()->get<fl::DepthOfField>();
    ASSERT_NE(dof, nullptr);
    EXPECT_FALSE(dof->active);
    dof->active = true;  // what the rig's EnableDOF does
    // Fetched again through the volume rather than through dof, which shows that instance() keeps
    // handing out the same profile and not a new copy on each call.
    EXPECT_TRUE(volume->instance()->get<fl::DepthOfField>()->active);
    EXPECT_FALSE(volume->sharedProfile()->get<fl::DepthOfField>()->active) << "the file's profile is not edited";

    // The renderer draws the instance while the camera's post-processing switch is on.
    EXPECT_EQ(fl::PostProcessVolume::drawnProfile(*cam), volume->instance());
    // The switch takes effect at the next drawnProfile call, with no reload. It is turned on again
    // below because the later check needs a profile to be drawn.
    cam->postProcessing = false;
    EXPECT_EQ(fl::PostProcessVolume::drawnProfile(*cam), nullptr);
    cam->postProcessing = true;

    // A replaced instance is what the camera gets from then on.
    auto own = std::make_shared<fl::PostProcessProfile>();
    own->addSettings<fl::Vignette>();
    volume->setProfile(own);
    // A profile passed to setProfile is used as it is, without cloning, so later edits through own
    // would reach the camera too.
    EXPECT_EQ(fl::PostProcessVolume::drawnProfile(*cam), own.get());
    // The new profile replaces the old one whole; effects that only the old one had are not
    // carried over.
    EXPECT_FALSE(volume->instance()->has<fl::DepthOfField>());
    EXPECT_EQ(world.errorCount(), 0);
}

TEST(PostProcessTest, TwoProfilesBlendParameterByParameter) {
    // The loop a profile animation runs: the same effects in the same order, each parameter of the
    // destination blended between the two states, override flags taken from the start.
    auto from = parseOrFail(R"({"effects": [{"type": "Bloom", "intensity": 1}, {"type": "ColorGrading", "tonemapper": 0}]})");
    auto to = parseOrFail(R"({"effects": [{"type": "Bloom", "intensity": 5, "fastMode": true},
                                          {"type": "ColorGrading", "tonemapper": 2, "saturation": -50}]})");
    ASSERT_TRUE(from && to);
    fl::PostProcessProfile dest;
    // Gives the destination the same types in the same order, so that one pair of indexes names
    // the same parameter in all three profiles. Types are added by name because they are known
    // only at run time here.
    for (size_t e = 0; e < from->size(); ++e) {
        ASSERT_EQ(from->settings(e).type(), to->settings(e).type());
        dest.addSettings(from->settings(e).typeName());
    }
    // Plain pointers into the three profiles, which must stay alive and keep their effects for as
    // long as the bindings are used.
    struct Binding {
        fl::Parameter* dest;
        const fl::Parameter* from;
        const fl::Parameter* to;
    };
    std::vector<Binding> bindings;
    for (size_t e = 0; e < from->size(); ++e)
        for (size_t k = 0; k < from->settings(e).parameterCount(); ++k) {
            fl::Parameter& d = dest.settings(e).parameter(k);
            // Copied once, up front, because interp leaves the flag alone.
            d.overrideState = from->settings(e).parameter(k).overrideState;
            bindings.push_back({&d, &from->settings(e).parameter(k), &to->settings(e).parameter(k)});
        }
    // At 0.5 intensity goes from 1 to 5 and gives 3, saturation from its default 0 to -50 and
    // gives -25. The tonemapper and fastMode have just stepped to their end values.
    for (auto& b : bindings) b.dest->interp(*b.from, *b.to, 0.5f);
    auto* bloom = dest.get<fl::Bloom>();
    auto* grading = dest.get<fl::ColorGrading>();
    EXPECT_FLOAT_EQ(bloom->intensity.value, 3.0f);
    EXPECT_TRUE(bloom->fastMode.value);
    EXPECT_EQ(grading->tonemapper.value, 2);
    EXPECT_FLOAT_EQ(grading->saturation.value, -25.0f);
    // The value moves although the flag stays false, so blending does not depend on either side's
    // override flag.
    EXPECT_FALSE(grading->saturation.overrideState) << "overridden only in the end state";
    EXPECT_TRUE(grading->tonemapper.overrideState);
}

TEST(PostProcessTest, ExampleProfilesInTheContentFolderRead) {
    int read = 0;
    // Looks at the folder itself and not at subfolders. A missing folder throws, which the test
    // framework reports as a failure.
    for (auto& entry : std::filesystem::directory_iterator(std::filesystem::path(FUSELAB_CONTENT_DIR) / "postprocess")) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        // EXPECT lets the loop go on, so one run reports each unreadable profile under its own
        // path.
        EXPECT_NE(fl::PostProcessProfile::parse(text.str(), entry.path().string(), error), nullptr) << error;
        ++read;
    }
    // Without this the test would pass on a folder that holds no profiles at all.
    EXPECT_GT(read, 0);
}

} // namespace
