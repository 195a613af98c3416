// The tappable explosion: what a tap on the object sets off and when, taps that must start nothing,
// two sequences side by side, and the class-level pointer ray.

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "components/Blink.h"
#include "platform/Engine.h"
#include "platform/headless/HeadlessAudioDevice.h"
#include "presentation/CameraShake.h"
#include "presentation/animation_click.h"
#include "support/TestContent.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class ExplosionSequenceTest : public ::testing::Test {
public:  // the table of inputs acts on the fixture
    // The explosion object at `targetZ` in front of a camera at z = 10; a second collider beside it.
    void load(float targetZ = 0.0f, bool withParts = true, float targetScale = 1.0f) {
        // Puts the game's audio into the temporary content, so that the clip path in the scene
        // below can be found.
        content.copyGame({"audio"});
        // A short clip that the Animator plays on the trigger "Active", which gives the tests a
        // visible result of the tap.
        content.file("animations/pop.json",
                     R"({"name": "Pop", "duration": 0.3, "trigger": "Active",
                         "tracks": [{"path": "", "scale": [[0, [1, 1, 1]], [0.3, [1.2, 1.2, 1.2]]]}]})");
        // Without these fields the component has no links to the four parts, yet the parts
        // themselves are still in the scene, so a test can check that they stay untouched.
        const std::string parts = withParts ? R"(
                "explosion": "Burst", "cube": "Target/Cube", "camera": "Shaker", "blinkingText": "Hud/Status")"
                                            : "";
        const std::string s = fl::toText(targetScale);
        const std::string scale = "[" + s + ", " + s + ", " + s + "]";
        // The particle system neither plays on awake nor emits by itself, and the audio source is
        // silent at load, so any play counted later comes from the sequence.
        content.scene("Range", R"({"objects": [
            {"name": "Main Camera", "position": [0, 0, 10], "components": [{"type": "Camera", "fields": {"isMain": true}}]},
            {"name": "Target", "position": [0, 0, )" + fl::toText(targetZ) + R"(], "scale": )" +
                                    scale + R"(, "components": [
                {"type": "BoxCollider"},
                {"type": "Animator", "fields": {"clips": ["animations/pop.json"]}},
                {"type": "AudioSource", "fields": {"clip": "audio/explosion.ogg", "playOnAwake": false}},
                {"type": "animation_click", "fields": {)" + parts + R"(}}],
             "children": [{"name": "Cube"}]},
            {"name": "Other", "position": [3, 0, 0], "components": [{"type": "BoxCollider"}]},
            {"name": "Burst", "components": [{"type": "ParticleSystem",
                "fields": {"playOnAwake": false, "looping": false, "burstCount": 10, "emissionRate": 0}}]},
            {"name": "Shaker", "components": [{"type": "CameraShake"}]},
            {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
                {"name": "Status", "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {}}, {"type": "Blink"}]}]}
        ]})");
        ASSERT_TRUE(world.loadSceneNow("Range")) << world.lastLoadError();
        // One frame lets the components run their start step before the tests look at them.
        world.step(kFrame);
        click = world.find("Target")->getComponent<animation_click>();
        burst = world.find("Burst")->getComponent<fl::ParticleSystem>();
        shake = world.find("Shaker")->getComponent<CameraShake>();
        blink = world.find("Status")->getComponent<Blink>();
        cube = world.findPath("Target/Cube");
        camera = fl::Camera::main(world);
        // Taken after the scene is up, so soundPlays() ignores sounds from an earlier load in the
        // same test.
        soundMark = device().mark();
    }
    // The cast is to a reference, so a world with another kind of audio device throws
    // std::bad_cast here instead of yielding null.
    fl::HeadlessAudioDevice& device() { return dynamic_cast<fl::HeadlessAudioDevice&>(world.service<fl::AudioDevice>()); }

    fl::Vec2 screenPointOf(const std::string& name) {
        const fl::Vec3 p = camera->worldToScreenPoint(world.find(name)->transform().position());
        return {p.x, p.y};
    }
    // Press and release go into separate frames, so a tap takes two steps. The sequence begins in
    // the first of them.
    void tap(fl::Vec2 at) {
        world.inputFeed().pointerPress(at);
        world.step(kFrame);
        world.inputFeed().pointerRelease(at);
        world.step(kFrame);
    }
    void seconds(float s) {
        // Rounding matters: 0.5 divided by the float frame time may come out slightly under 30,
        // and plain truncation would then run one frame too few.
        for (int i = 0, n = static_cast<int>(std::lround(s / kFrame)); i < n; ++i) world.step(kFrame);
    }
    int soundPlays() { return device().countPlays("audio/explosion.ogg", soundMark); }
    // Nothing of the sequence has happened.
    void expectUntouched() {
        EXPECT_EQ(burst->playCount(), 0);
        EXPECT_TRUE(cube->activeSelf());
        EXPECT_EQ(soundPlays(), 0);
        EXPECT_FALSE(shake->shouldShake);
        EXPECT_TRUE(blink->isBlinking());
        EXPECT_FALSE(click->anim->hasPendingTrigger());
        // A trigger that was already used up is no longer pending, so the running clip has to be
        // checked as well.
        EXPECT_FALSE(click->anim->isPlaying());
    }

    fl::LogCapture log{true};
    fltest::TempContent content;
    // Built from content, which must therefore be declared first and outlive it.
    fl::World world{content.content()};
    animation_click* click = nullptr;
    fl::ParticleSystem* burst = nullptr;
    CameraShake* shake = nullptr;
    Blink* blink = nullptr;
    fl::GameObject* cube = nullptr;
    fl::Camera* camera = nullptr;
    size_t soundMark = 0;
};

TEST_F(ExplosionSequenceTest, TakesItsOwnAnimatorAndSourceWhenItStarts) {
    load();
    // The scene sets neither anim nor source on the component, so it must have picked them up from
    // its own object.
    EXPECT_EQ(click->anim.get(), world.find("Target")->getComponent<fl::Animator>());
    EXPECT_EQ(click->source.get(), world.find("Target")->getComponent<fl::AudioSource>());
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(ExplosionSequenceTest, StepsRunTwoSixAndSevenTenthsOfASecondAfterTheTap) {
    load();
    world.inputFeed().pointerPress(screenPointOf("Target"));
    world.step(kFrame);
    // The moments below are measured from the frame that handled the press, because that frame
    // starts the sequence.
    const double tapped = world.time().time;
    // The release is only fed in here; the world handles it with the next step, inside the loop
    // below.
    world.inputFeed().pointerRelease(screenPointOf("Target"));
    // The trigger is set in the tap's own frame; nothing else yet.
    EXPECT_TRUE(click->anim->hasPendingTrigger());
    EXPECT_EQ(burst->playCount(), 0);

    struct Moment { double after; int particles; bool cubeShown; int sounds; bool shaking; bool blinking; };
    // The samples lie 0.02 s either side of the steps at 0.2, 0.6 and 0.7 s. That is more than one
    // frame of about 0.0167 s: the first frame at or after 0.18 is no later than 0.197, still
    // ahead of the step at 0.2.
    const Moment moments[] = {
        {0.18, 0, true, 0, false, true},  {0.22, 1, false, 0, false, true}, {0.58, 1, false, 0, false, true},
        {0.62, 1, false, 1, false, true}, {0.68, 1, false, 1, false, true}, {0.72, 1, false, 1, true, false},
    };
    // Time runs on from row to row, so the rows must stay in ascending order.
    for (const Moment& m : moments) {
        while (world.time().time - tapped < m.after) world.step(kFrame);
        SCOPED_TRACE(m.after);
        EXPECT_EQ(burst->playCount(), m.particles);
        EXPECT_EQ(cube->activeSelf(), m.cubeShown);
        EXPECT_EQ(soundPlays(), m.sounds);
        EXPECT_EQ(shake->shouldShake, m.shaking);
        EXPECT_EQ(blink->isBlinking(), m.blinking);
    }
    // By the last moment the status text has stopped blinking and has been replaced.
    EXPECT_EQ(world.find("Status")->getComponent<fl::Text>()->text(), "Test complete.");
    EXPECT_EQ(click->anim->stateName(), "Pop") << "the trigger played its clip";
}

TEST_F(ExplosionSequenceTest, InputThatIsNotANewPressOnTheObjectStartsNothing) {
    struct Case { const char* name; std::function<void(ExplosionSequenceTest&)> act; float targetZ, targetScale; };
    const Case cases[] = {
        {"tap on another object", [](ExplosionSequenceTest& t) { t.tap(t.screenPointOf("Other")); }, 0.0f, 1.0f},
        {"tap on empty space", [](ExplosionSequenceTest& t) { t.tap({5, 5}); }, 0.0f, 1.0f},
        {"press elsewhere, held onto the object",
         [](ExplosionSequenceTest& t) {
             t.world.inputFeed().pointerPress({5, 5});
             t.world.step(kFrame);
             // The pointer arrives over the object with the button already down. Only the frame of
             // the press counts, so neither holding there for half a second nor releasing there
             // starts anything.
             t.world.inputFeed().pointerMove(t.screenPointOf("Target"));
             t.seconds(0.5f);
             t.world.inputFeed().pointerRelease(t.screenPointOf("Target"));
             t.world.step(kFrame);
         },
         0.0f, 1.0f},
        // Its face 1450 units from the camera: an unlimited ray hits it, the pointer's ray of 1000 does not.
        {"object beyond reach",
         [](ExplosionSequenceTest& t) {
             // This first shows that the object really is in line with the pointer, so that the
             // tap fails because of distance alone. Its centre is at z = -1490 and, at scale 100,
             // its near face at -1440, which is 1450 from the camera at z = 10.
             auto far = t.world.service<fl::PhysicsWorld>().raycast(*t.camera, t.screenPointOf("Target"));
             ASSERT_TRUE(far && far->object.get() == t.world.find("Target"));
             t.tap(t.screenPointOf("Target"));
         },
         -1490.0f, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reloads the scene, so nothing carries over from the one before.
        load(c.targetZ, true, c.targetScale);
        c.act(*this);
        // One second outlasts the sequence's last step at 0.7 s, so a late start would be caught
        // too.
        seconds(1.0f);
        expectUntouched();
    }
}

TEST_F(ExplosionSequenceTest, TwoTapsRunTwoSequencesButOneShake) {
    // The shake ends at the same moment after one tap or after two taps 0.3 s apart: the second
    // sequence sets the shake while it is running, which does not extend it.
    double shakeEnded[2] = {0, 0};
    // Runs the same three seconds with one tap and then with two, so that the two end times can be
    // compared.
    for (int taps = 1; taps <= 2; ++taps) {
        SCOPED_TRACE(taps);
        load();
        const double start = world.time().time;
        tap(screenPointOf("Target"));
        if (taps == 2) {
            while (world.time().time - start < 0.3) world.step(kFrame);
            world.inputFeed().pointerPress(screenPointOf("Target"));
            world.step(kFrame);
            // At 0.3 s the first sequence has already hidden the cube, but the collider sits on
            // Target itself, so the second tap still hits.
            EXPECT_TRUE(click->anim->hasPendingTrigger()) << "the second tap fires the trigger again";
            world.inputFeed().pointerRelease(screenPointOf("Target"));
            world.step(kFrame);
        }
        bool wasShaking = false;
        while (world.time().time - start < 3.0) {
            world.step(kFrame);
            if (shake->shouldShake) wasShaking = true;
            // Zero stands for "not ended yet", so just the first end of the shake is recorded.
            if (wasShaking && !shake->shouldShake && shakeEnded[taps - 1] == 0) shakeEnded[taps - 1] = world.time().time - start;
        }
        // Each tap brings its own burst and its own sound; the shake is the one part that does not
        // repeat.
        EXPECT_EQ(burst->playCount(), taps);
        EXPECT_EQ(soundPlays(), taps);
        EXPECT_FALSE(shake->shouldShake);
        EXPECT_EQ(world.errorCount(), 0);
    }
    // The shake starts 0.7 s after the tap and lasts its default second, so it ends near 1.7 s.
    EXPECT_GT(shakeEnded[0], 1.6);
    // The second sequence asks for the shake at about 1.0 s, while the first one is still running
    // until about 1.7 s. Setting a flag that is already set changes nothing, so both runs end in
    // the same frame.
    EXPECT_NEAR(shakeEnded[1], shakeEnded[0], 1e-6);
}

TEST_F(ExplosionSequenceTest, RayCastOnPointerNamesTheObjectUnderThePointer) {
    load();
    world.inputFeed().pointerMove(screenPointOf("Other"));
    // The fed pointer position takes effect with the next step, so the ray must not be cast before
    // it.
    world.step(kFrame);
    EXPECT_EQ(animation_click::RayCastOnPointer(world), world.find("Other"));
    EXPECT_EQ(animation_click::RayCastOnPointer(), world.find("Other")) << "the current world";
    world.inputFeed().pointerMove({5, 5});
    world.step(kFrame);
    EXPECT_EQ(animation_click::RayCastOnPointer(world), nullptr);
    // Without a main camera there is no ray: nothing, rather than a crash.
    world.destroy(world.find("Main Camera"));
    EXPECT_EQ(animation_click::RayCastOnPointer(world), nullptr);
}

TEST_F(ExplosionSequenceTest, MissingPartsAreReportedAndTheirStepsLeftOut) {
    load(0.0f, false);
    // These are the four links that load() left out. Each must be named in a log line of its own
    // component, so that a scene author can tell which field to fill.
    for (const char* field : {"explosion", "cube", "camera", "blinkingText"}) {
        bool named = false;
        for (const std::string& line : log.lines())
            named = named || (line.find("Target:animation_click") != std::string::npos && line.find(std::string(": ") + field + ":") != std::string::npos);
        EXPECT_TRUE(named) << field;
    }
    // One error per missing link. The animator and the audio source add none, as the component
    // finds them on its own object.
    EXPECT_EQ(world.errorCount(), 4);
    tap(screenPointOf("Target"));
    seconds(1.0f);
    // The sound comes from Target's own AudioSource, so it plays although the steps around it have
    // nothing to act on.
    EXPECT_EQ(soundPlays(), 1) << "the parts that are there still play";
    EXPECT_EQ(burst->playCount(), 0);
    // The cube is in the scene but was never linked, so it must stay visible.
    EXPECT_TRUE(cube->activeSelf());
}

} // namespace
