// The profile animation on a real scene: every parameter kind blended between two profile files,
// override flags taken from the starting state, mismatched effect lists refused, an animator clip
// driving the blend, and a steady frame that allocates nothing.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "presentation/PostProcessProfileAnimation.h"
#include "support/TestContent.h"

// Counts heap allocations while armed, so a test can prove a frame makes none. Replacing the global
// operators is the standard's own hook for this; disarmed they only forward to malloc and free.
// GCC sees the replaced delete inlined beside new expressions of this file and takes the pair for a
// mismatch; it is the matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Runs small scenes, each with a volume and the profile animation on one object, and checks what
// the animation writes into the volume's profile. sceneWith builds the scene text and the
// fixture's load opens it; a test then sets Progress by hand, or lets an animator clip set it, and
// steps the world. The bindings are built by the first step and not by loading, so blended values
// can be read only after it. The world's error count runs on across loads, which is why table
// tests compare it with an earlier count. One test needs no world and hands clip text straight to
// the parser.
std::atomic<bool> g_counting{false};
std::atomic<long long> g_allocations{0};
void* counted(std::size_t size) {
    // The flag is global, so while it is set an allocation on another thread counts too. Relaxed
    // order is enough, because the counter guards no other data.
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which operator new would take for exhausted memory; asking for
    // one byte keeps a zero-size new valid.
    return std::malloc(size ? size : 1);
}
} // namespace

void* operator new(std::size_t size) {
    // The throwing form must not return null, so a failed malloc becomes bad_alloc here, while the
    // nothrow forms below hand the null on.
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
// Goes through the single-object form, so an array is counted once and fails in the same way.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
// The new forms above take their memory from malloc, so the delete forms must end in free;
// changing one side alone would corrupt the heap.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Starting state: every parameter kind, one flag left off in the start and set in the end.
const char* kStart = R"({ "effects": [
    { "type": "DepthOfField", "focusDistance": 2, "kernelSize": 0, "aperture": { "value": 4, "override": false } },
    { "type": "Bloom", "intensity": 1, "color": [0, 0.2, 1, 1], "fastMode": false },
    { "type": "Vignette", "active": false, "center": [0.5, 0.5], "intensity": 0.1 } ] })";
// Must list the same effect types in the same order as kStart, or the blend is refused. Aperture
// is a plain number here, which switches its override on, unlike in kStart. The third number of
// center has no partner in kStart, so that component blends up from 0.
const char* kEnd = R"({ "effects": [
    { "type": "DepthOfField", "focusDistance": 6, "kernelSize": 3, "aperture": 12 },
    { "type": "Bloom", "intensity": 5, "color": [1, 0.4, 0, 0], "fastMode": true },
    { "type": "Vignette", "active": true, "center": [1.5, -0.5, 2], "intensity": 0.5 } ] })";

// The extra text lands inside the components array, right after the animation, so it has to begin
// with a comma. The paths are pasted in unescaped.
std::string sceneWith(const std::string& initial, const std::string& target, const std::string& extra = "") {
    return R"({ "objects": [ { "name": "Volume", "components": [
        { "type": "PostProcessVolume", "fields": { "profile": "postprocess/old.json" } },
        { "type": "PostProcessProfileAnimation", "fields": { "Target": "Volume", "InitialState": ")" +
           initial + R"(", "TargetState": ")" + target + R"(" } } )" + extra + "] } ] }";
}

class PostProcessProfileAnimationTest : public ::testing::Test {
protected:
    PostProcessProfileAnimationTest() {
        content.file("postprocess/start.json", kStart);
        content.file("postprocess/end.json", kEnd);
        // Holds an effect that neither state has, so a contrast of 20 proves that the volume still
        // shows its former profile.
        content.file("postprocess/old.json", R"({ "effects": [ { "type": "ColorGrading", "contrast": 20 } ] })");
    }
    // Can be called again within a test: it rewrites the scene and looks up volume and anim anew.
    // A failed ASSERT leaves only this method, not the test that called it.
    void load(const std::string& scene) {
        content.scene("Blend", scene);
        ASSERT_TRUE(world.loadSceneNow("Blend")) << world.lastLoadError();
        volume = world.find("Volume")->getComponent<fl::PostProcessVolume>();
        anim = world.find("Volume")->getComponent<PostProcessProfileAnimation>();
        ASSERT_TRUE(volume && anim);
    }
    // Looks the instance up at the moment of the call. Before the first step that is still the
    // previous profile, so references to blended effects must be taken afterwards.
    fl::PostProcessProfile& own() const { return *volume->instance(); }

    fl::LogCapture log{true};
    fltest::TempContent content;
    // Built from content, so it must be declared after it; members are destroyed in reverse, so
    // the world also goes before the temporary files.
    fl::World world{content.content()};
    fl::PostProcessVolume* volume = nullptr;
    PostProcessProfileAnimation* anim = nullptr;
};

TEST_F(PostProcessProfileAnimationTest, BlendsEveryParameterKindBetweenTheStates) {
    load(sceneWith("postprocess/start.json", "postprocess/end.json"));
    // Taken between load and the first step, since that step is what swaps the profile.
    const fl::PostProcessProfile* before = volume->instance();
    world.step(kFrame);
    ASSERT_NE(volume->instance(), before) << "the volume gets a profile of its own";
    ASSERT_EQ(own().size(), 3u);
    EXPECT_STREQ(own().settings(0).typeName(), "DepthOfField");
    EXPECT_STREQ(own().settings(1).typeName(), "Bloom");
    EXPECT_STREQ(own().settings(2).typeName(), "Vignette");
    size_t parameters = 0;
    // The expected number is summed from the profile itself, so an effect that gains a parameter
    // needs no change here.
    for (size_t i = 0; i < own().size(); ++i) parameters += own().settings(i).parameterCount();
    EXPECT_EQ(anim->Params.size(), parameters) << "one binding per parameter";

    // These pointers serve for the whole loop, which relies on the animation writing into one
    // profile and not making a new one each frame.
    auto* dof = own().get<fl::DepthOfField>();
    auto* bloom = own().get<fl::Bloom>();
    auto* vignette = own().get<fl::Vignette>();
    // Goes through both ends and the switching point. At 0.25 focusDistance is 2 + 4 * 0.25 = 3
    // and kernelSize still 0; at 0.5 they are 4 and 3, because the halfway point already belongs
    // to the ending state.
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        SCOPED_TRACE("Progress " + std::to_string(t));
        anim->Progress = t;
        world.step(kFrame);
        EXPECT_FLOAT_EQ(dof->focusDistance.value, 2.0f + 4.0f * t);                                  // float
        // Whole numbers are not interpolated: kernelSize jumps from 0 to 3 without passing 1 or 2.
        EXPECT_EQ(dof->kernelSize.value, t >= 0.5f ? 3 : 0);                                         // int
        EXPECT_EQ(bloom->fastMode.value, t >= 0.5f);                                                 // bool
        EXPECT_EQ(bloom->color.value, fl::Color(t, 0.2f + 0.2f * t, 1 - t, 1 - t));                  // colour
        // At 0.25 the centre is (0.75, 0.25, 0.5, 0).
        EXPECT_EQ(vignette->center.value, fl::Vec4(0.5f + t, 0.5f - t, 2 * t, 0));                   // vector
        EXPECT_FLOAT_EQ(dof->aperture.value, 4.0f + 8.0f * t) << "blended although not overridden";
        EXPECT_EQ(vignette->active, t >= 0.5f) << "effect switches step like bool parameters";
        // Override flags stay as the starting state has them.
        EXPECT_FALSE(dof->aperture.overrideState) << "overridden only in the ending state";
        EXPECT_TRUE(dof->focusDistance.overrideState);
        EXPECT_FALSE(bloom->threshold.overrideState) << "left out of both files";
    }
    // The states themselves are only read.
    std::string error;
    // Read after the blend has reached 1, where the volume's focusDistance is 6. Still finding 2
    // here shows that the blend wrote into another object than the one the library returns.
    auto start = world.service<fl::PostProcessLibrary>().load("postprocess/start.json", error);
    EXPECT_FLOAT_EQ(start->get<fl::DepthOfField>()->focusDistance.value, 2.0f);
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(PostProcessProfileAnimationTest, MismatchedEffectListsAreRefusedAndNothingIsAnimated) {
    struct Case {
        const char* why;
        const char* ending;
    };
    // Neither the number of effects nor the set of types is enough to accept a pair: the first
    // case has the same set in another order, the last the same number with one type replaced.
    const Case cases[] = {
        {"same effects, another order", R"({ "effects": [ { "type": "Bloom" }, { "type": "DepthOfField" }, { "type": "Vignette" } ] })"},
        {"one effect fewer", R"({ "effects": [ { "type": "DepthOfField" }, { "type": "Bloom" } ] })"},
        {"one effect more", R"({ "effects": [ { "type": "DepthOfField" }, { "type": "Bloom" }, { "type": "Vignette" }, { "type": "ColorGrading" } ] })"},
        {"another effect in place", R"({ "effects": [ { "type": "DepthOfField" }, { "type": "Bloom" }, { "type": "ColorGrading" } ] })"},
    };
    int errorsBefore = 0;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        log.clear();
        // A new path per case, so no case can meet a profile loaded under the same name before.
        const std::string ending = "postprocess/other" + std::to_string(++n) + ".json";
        content.file(ending, c.ending);
        load(sceneWith("postprocess/start.json", ending));
        const fl::PostProcessProfile* before = volume->instance();
        // With bindings in place this would bring the ending state in full, so an unchanged
        // profile means that nothing was applied.
        anim->Progress = 1.0f;
        world.step(kFrame);
        // The second step shows that the refusal is reported once and not on each frame.
        world.step(kFrame);
        EXPECT_EQ(world.errorCount(), errorsBefore + 1);
        errorsBefore = world.errorCount();
        EXPECT_TRUE(log.contains("Effects of starting and ending states dont match!"));
        EXPECT_FALSE(anim->enabled());
        EXPECT_EQ(volume->instance(), before) << "the volume keeps its previous profile";
        EXPECT_FLOAT_EQ(volume->instance()->get<fl::ColorGrading>()->contrast.value, 20.0f);
        EXPECT_TRUE(anim->Params.empty());
        // Still the default time point, so the start gave up before recording a build time.
        EXPECT_EQ(anim->_started, std::chrono::system_clock::time_point{});
    }
}

TEST_F(PostProcessProfileAnimationTest, MissingVolumeOrProfileIsAnErrorNamingTheField) {
    struct Case {
        const char* why;
        std::string scene;
        const char* names;
    };
    const Case cases[] = {
        {"no volume", R"({ "objects": [ { "name": "Volume", "components": [ { "type": "PostProcessVolume" },
            { "type": "PostProcessProfileAnimation", "fields": { "InitialState": "postprocess/start.json", "TargetState": "postprocess/end.json" } } ] } ] })",
         "Target"},
        {"no ending state", sceneWith("postprocess/start.json", ""), "TargetState"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        log.clear();
        const int before = world.errorCount();
        load(c.scene);
        world.step(kFrame);
        world.step(kFrame);
        EXPECT_EQ(world.errorCount(), before + 1);
        // The message is made of the object's name, the component's class and the field at fault;
        // here Volume is the object.
        EXPECT_TRUE(log.contains(std::string("Volume:PostProcessProfileAnimation: ") + c.names));
        EXPECT_FALSE(anim->enabled());
        EXPECT_TRUE(anim->Params.empty());
    }
}

TEST_F(PostProcessProfileAnimationTest, StartedIsTheTimeTheBindingsWereBuilt) {
    load(sceneWith("postprocess/start.json", "postprocess/end.json"));
    EXPECT_EQ(anim->_started, std::chrono::system_clock::time_point{}) << "nothing built before the start step";
    // The clock is read on both sides of the step, so the recorded time must fall between the two,
    // equal readings included.
    const auto before = std::chrono::system_clock::now();
    world.step(kFrame);
    const auto after = std::chrono::system_clock::now();
    EXPECT_GE(anim->_started, before);
    EXPECT_LE(anim->_started, after);
    const auto started = anim->_started;
    anim->Progress = 0.5f;
    world.step(kFrame);
    EXPECT_EQ(anim->_started, started) << "set once, at start";
}

TEST_F(PostProcessProfileAnimationTest, AnAnimatorClipDrivesProgress) {
    content.file("animations/blend.json", R"({ "duration": 2, "tracks": [
        { "field": "PostProcessProfileAnimation.Progress", "values": [[0, 0], [2, 1]] } ] })");
    load(sceneWith("postprocess/start.json", "postprocess/end.json",
                   R"(, { "type": "Animator", "fields": { "defaultClip": "animations/blend.json" } })"));
    world.step(kFrame);
    EXPECT_FLOAT_EQ(anim->Progress, 0.0f);
    // The first step showed the clip at time 0, so 60 more bring it to about 1 second of 2:
    // Progress 0.5 and focusDistance 2 + 4 * 0.5 = 4. The tolerances absorb the rounding of summed
    // frame times.
    for (int i = 0; i < 60; ++i) world.step(kFrame);
    EXPECT_NEAR(anim->Progress, 0.5f, 0.02f);
    EXPECT_NEAR(own().get<fl::DepthOfField>()->focusDistance.value, 4.0f, 0.1f) << "the same frame's value is applied";
    // Now about 2.5 seconds in, past the clip's end at 2. It does not loop, so the last key must
    // hold.
    for (int i = 0; i < 90; ++i) world.step(kFrame);
    EXPECT_FLOAT_EQ(anim->Progress, 1.0f) << "held at the last key";
    EXPECT_FLOAT_EQ(own().get<fl::DepthOfField>()->focusDistance.value, 6.0f);
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(PostProcessProfileAnimationTest, AFieldTrackThatNamesNoFloatFieldIsReported) {
    struct Case {
        const char* field;
        const char* says;
    };
    // Three ways to miss: a class the object lacks, a field that exists but holds text, and a name
    // that is no field. The last two share one message.
    const Case cases[] = {
        {"Light.intensity", "has no component of that class"},
        {"PostProcessProfileAnimation.InitialState", "is not a float field of it"},
        {"PostProcessProfileAnimation.Nothing", "is not a float field of it"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        log.clear();
        const int before = world.errorCount();
        const std::string clip = "animations/bad" + std::to_string(++n) + ".json";
        content.file(clip, std::string(R"({ "tracks": [ { "field": ")") + c.field + R"(", "values": [[0, 0], [1, 1]] } ] })");
        load(sceneWith("postprocess/start.json", "postprocess/end.json",
                       R"(, { "type": "Animator", "fields": { "defaultClip": ")" + clip + R"(" } })"));
        world.step(kFrame);
        world.step(kFrame);
        EXPECT_EQ(world.errorCount(), before + 1);
        EXPECT_TRUE(log.contains(c.says));
        EXPECT_TRUE(log.contains("tracks[0].field"));
        // The clip would have moved Progress above 0 by the second step, so 0 means that the track
        // was dropped.
        EXPECT_FLOAT_EQ(anim->Progress, 0.0f);
    }
}

TEST(AnimatorFieldTrackTest, BrokenFieldTracksAreRefusedWhenTheClipIsRead) {
    struct Case {
        const char* track;
        const char* says;
    };
    // The parser judges only the shape of a track. A.b passes as a name although no such class is
    // set up here; whether a class and field exist is decided later, on the animator's object.
    const Case cases[] = {
        {R"({ "field": "Progress", "values": [[0, 1]] })", "expected \"Class.field\""},
        {R"({ "field": "A.b" })", "field and values go together"},
        {R"({ "values": [[0, 1]] })", "field and values go together"},
        {R"({ "field": "A.b", "values": [[0, true]] })", "expected [time, number]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        std::vector<std::string> errors;
        auto clip = fl::AnimationLibrary::parse(std::string(R"({ "tracks": [ )") + c.track + " ] }", "animations/x.json", errors);
        EXPECT_EQ(clip, nullptr);
        // An ASSERT, because the next line indexes the first error.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
    }
}

TEST_F(PostProcessProfileAnimationTest, ASteadyFrameAllocatesNothing) {
    // Progress rises and falls through 0.5, so the measured frames include the switching of int
    // and bool parameters and the loop's wrap, not just smooth blending.
    content.file("animations/loop.json", R"({ "loop": true, "duration": 1, "tracks": [
        { "field": "PostProcessProfileAnimation.Progress", "values": [[0, 0], [0.5, 1], [1, 0]] } ] })");
    load(sceneWith("postprocess/start.json", "postprocess/end.json",
                   R"(, { "type": "Animator", "fields": { "defaultClip": "animations/loop.json" } })"));
    // Lets one-time work, such as building the bindings in the first step, finish before counting
    // starts.
    for (int i = 0; i < 10; ++i) world.step(kFrame);
    const float focusBefore = own().get<fl::DepthOfField>()->focusDistance.value;
    // Zeroed before arming and disarmed before the checks, so that only the steps in between are
    // counted and not what the test macros may allocate.
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < 120; ++i) world.step(kFrame);
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_NE(own().get<fl::DepthOfField>()->focusDistance.value, focusBefore) << "the frames did blend";
    EXPECT_EQ(world.errorCount(), 0);
}

} // namespace
