// Audio clips, sources and the headless device: real file lengths, real time, one-shots, records.

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/MediaProbe.h"
#include "platform/headless/HeadlessAudioDevice.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;

// The tests advance time in these steps, so the lengths they measure can be off by up to a frame.
// That is why several tolerances are 0.02 s.
constexpr float kFrame = 1.0f / 60.0f;
constexpr double kClick = 0.2;  // content/audio/click.wav
constexpr double kTone = 1.0;   // content/audio/tone.ogg

// The committed media, copied into a test's content folder.
void copyMedia(const fltest::TempContent& content) {
    // The video folder is needed as well: one of its files serves as the clip that has no audio
    // stream.
    for (const char* dir : {"audio", "video"})
        fs::copy(fs::path(FUSELAB_CONTENT_DIR) / dir, content.root() / dir, fs::copy_options::recursive);
}

class AudioTest : public ::testing::Test {
protected:
    // The world member already exists when this runs. The files only have to be in place before a
    // test first asks for a clip.
    void SetUp() override { copyMedia(content); }
    void frame() { world.step(kFrame); }
    // Reads the real-time clock, which keeps running when timeScale is 0, so loops that wait on it
    // still end.
    double now() const { return world.time().realtimeSinceStartup; }
    // Sets the clip's path and starts nothing. The test calls play() itself, after setting volume,
    // loop or mute.
    fl::AudioSource* source(const std::string& name, const std::string& clip) {
        auto* s = world.createObject(name)->addComponent<fl::AudioSource>();
        s->clip.path = clip;
        return s;
    }
    // The cast is to a reference, so a world with a different audio device throws std::bad_cast
    // instead of giving a null pointer.
    fl::HeadlessAudioDevice& device() { return dynamic_cast<fl::HeadlessAudioDevice&>(world.service<fl::AudioDevice>()); }

    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
};

TEST_F(AudioTest, ClipsHaveTheirFilesLengths) {
    struct Case { const char* path; double seconds; int sampleRate; };
    for (const Case& c : {Case{"audio/click.wav", kClick, 22050}, Case{"audio/tone.ogg", kTone, 22050}}) {
        SCOPED_TRACE(c.path);
        std::string error;
        // The probe takes the full path on disk, while the library below takes the path relative
        // to the content folder.
        const fl::MediaInfo* probed = world.service<fl::MediaProbe>().get(content.root() / c.path, error);
        ASSERT_TRUE(probed) << error;
        EXPECT_NEAR(probed->duration, c.seconds, 0.005);

        fl::AudioClipPtr clip = world.service<fl::AudioLibrary>().clip(c.path);
        ASSERT_TRUE(clip && clip->loaded) << (clip ? clip->error : "no clip");
        EXPECT_NEAR(clip->duration, c.seconds, 0.005);
        EXPECT_EQ(clip->sampleRate, c.sampleRate);
        EXPECT_EQ(clip->channels, 1);
        // Compares the pointers, so an equal copy of the clip would fail.
        EXPECT_EQ(world.service<fl::AudioLibrary>().clip(c.path), clip) << "read once, shared";
    }
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(AudioTest, AClipPlaysForItsLengthInRealTime) {
    // At 0.25 a clip on scaled time would last 0.8 s, and at 0 it would not end at all.
    for (float scale : {1.0f, 0.25f, 0.0f}) {
        SCOPED_TRACE(scale);
        world.time().timeScale = scale;  // audio ignores it
        fl::AudioSource* s = source("Click", "audio/click.wav");
        s->play();
        const double started = now();
        EXPECT_TRUE(s->isPlaying());
        int frames = 0;
        // Runs 0.1 s past the clip's end, so both the playing and the finished state are checked.
        while (now() - started < kClick + 0.1) {
            frame();
            ++frames;
            const double elapsed = now() - started;
            // Twelve frames add up to the click's 0.2 s, and there rounding decides whether the
            // clip has just ended. That one frame is skipped.
            if (std::abs(elapsed - kClick) < 1e-6) continue;
            ASSERT_EQ(s->isPlaying(), elapsed < kClick) << "after " << elapsed << " s";
            if (elapsed < kClick) {
                EXPECT_NEAR(s->time(), elapsed, 1e-6);
            }
        }
        EXPECT_EQ(s->time(), 0.0);
        EXPECT_EQ(device().countPlaying(), 0);
        world.destroy(&s->gameObject());
    }
}

TEST_F(AudioTest, ALoopingClipPlaysOnUntilTheLoopIsTurnedOff) {
    fl::AudioSource* s = source("Music", "audio/tone.ogg");
    s->loop = true;
    s->play();
    const double started = now();
    // 3.5 s are three full cycles of the one-second tone and half of a fourth, so the position
    // should read about 0.5.
    while (now() - started < 3.5) {
        frame();
        ASSERT_TRUE(s->isPlaying());
        ASSERT_LT(s->time(), kTone);
    }
    EXPECT_NEAR(s->time(), 0.5, 0.02);

    // Turned off mid-cycle, the clip finishes the cycle it is in.
    s->loop = false;
    // Half a cycle is left at this point, which is the 0.5 s measured below.
    const double off = now();
    while (s->isPlaying()) {
        frame();
        ASSERT_LT(now() - off, kTone) << "runs at most to the end of the cycle";
    }
    EXPECT_NEAR(now() - off, 0.5, 0.02);

    // A clip that has ended does not come back when loop is turned on.
    s->loop = true;
    frame();
    EXPECT_FALSE(s->isPlaying());
    // The device recorded one play in all: neither the wraps of the loop nor turning it on again
    // counts as a new start.
    EXPECT_EQ(device().countPlays("audio/tone.ogg"), 1);
}

TEST_F(AudioTest, OneShotsOverlapTheClipAndEndOnTheirOwn) {
    fl::AudioSource* s = source("Effects", "audio/tone.ogg");
    s->volume = 0.8f;
    s->play();
    frame();
    // The mark is taken after the clip has started, so counts made from it cover the one-shots
    // alone.
    const size_t mark = device().mark();
    s->playOneShot(fl::AssetPath{"audio/click.wav"}, 0.5f);
    frame();
    // Given no scale, it plays at the source's own volume, the 0.8 expected below.
    s->playOneShotFile("audio/click.wav");
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->oneShotsPlaying(), 2);
    EXPECT_EQ(device().countPlays("audio/click.wav", mark), 2);
    // An empty clip name counts plays of every clip, so a restarted tone would make this 3.
    EXPECT_EQ(device().countPlays({}, mark), 2) << "the clip was not restarted";
    EXPECT_EQ(device().countPlaying("audio/click.wav"), 2);

    const auto& plays = device().plays();
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_FALSE(plays[0].oneShot);
    EXPECT_EQ(plays[0].source, "Effects");
    EXPECT_TRUE(plays[1].oneShot);
    EXPECT_FLOAT_EQ(plays[1].volume, 0.4f) << "the source's volume times the scale";
    EXPECT_FLOAT_EQ(plays[2].volume, 0.8f);
    EXPECT_EQ(plays[2].frame, plays[1].frame + 1);

    // Stopping the clip leaves the one-shots; they end by their own length.
    s->stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->oneShotsPlaying(), 2);
    const double stopped = now();
    while (s->oneShotsPlaying() > 0) {
        frame();
        // Both clicks began before the stop, so neither can last longer than one click's length
        // after it.
        ASSERT_LE(now() - stopped, kClick + 1e-6);
    }
    EXPECT_EQ(s->oneShotsPlaying(), 0);
    EXPECT_EQ(device().countPlaying(), 0);
}

TEST_F(AudioTest, PauseHoldsTheClipAndPlayRestartsIt) {
    fl::AudioSource* s = source("Dialog", "audio/tone.ogg");
    s->play();
    // Thirty frames are half a second, which puts the pause in the middle of the one-second tone.
    for (int i = 0; i < 30; ++i) frame();
    s->pause();
    const double held = s->time();
    EXPECT_NEAR(held, 0.5, 0.02);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(s->isPaused());
    // Two seconds of waiting, twice the tone's length. A position that kept running would have
    // reached the end.
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_DOUBLE_EQ(s->time(), held) << "held past the clip's length";
    s->unPause();
    EXPECT_TRUE(s->isPlaying());
    frame();
    EXPECT_NEAR(s->time(), held + kFrame, 1e-6);

    // Called while the clip is playing, so this covers a restart and not a resume: the position
    // returns to 0 and a second play is recorded.
    s->play();
    EXPECT_EQ(s->time(), 0.0);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(device().countPlays("audio/tone.ogg"), 2);
    EXPECT_EQ(device().countPlaying(), 1) << "play replaced the old voice";
}

TEST_F(AudioTest, VolumeMuteAndPitchReachTheDevice) {
    fl::AudioSource* s = source("Music", "audio/tone.ogg");
    s->volume = 0.3f;
    s->mute = true;
    s->play();
    ASSERT_EQ(device().plays().size(), 1u);
    // The play record keeps the settings as they were at the start. Later changes are looked up in
    // voices() below.
    EXPECT_FLOAT_EQ(device().plays()[0].volume, 0.3f);
    EXPECT_TRUE(device().plays()[0].mute);
    EXPECT_TRUE(s->isPlaying()) << "a muted clip still plays";
    s->playOneShotFile("audio/click.wav");

    // Written directly as game code does; handed over by the frame's end.
    s->volume = 1.7f;
    s->mute = false;
    s->pitch = 2.0f;
    frame();
    int voices = 0;
    for (const auto& v : device().voices()) {
        // Entries with id 0 are passed over, so the count covers the clip and its one-shot.
        if (v.id == 0) continue;
        ++voices;
        EXPECT_FLOAT_EQ(v.settings.volume, 1.0f) << "clamped to 0..1";
        EXPECT_FALSE(v.settings.mute);
        EXPECT_FLOAT_EQ(v.settings.pitch, 2.0f);
        EXPECT_EQ(v.settings.loop, false);
    }
    EXPECT_EQ(voices, 2) << "the clip and its one-shot both follow the source";
    const double t = s->time();
    frame();
    EXPECT_NEAR(s->time() - t, 2.0 * kFrame, 1e-6) << "double speed";
    // With the frame just measured these make six frames at double speed, or 12/60 = 0.2 s of
    // sound, the whole click.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(s->oneShotsPlaying(), 0) << "a 0.2 s click at double speed is over after 0.1 s";
}

TEST_F(AudioTest, AMissingOrUnreadableClipIsAnErrorAndPlaysNothing) {
    // Plain text under an audio extension, and below it a file with no bytes: both exist on disk,
    // so they fail on reading and not on lookup.
    content.file("audio/garbage.ogg", "this is not an ogg file at all");
    content.file("audio/empty.wav", "");
    struct Case { const char* path; const char* why; };
    const Case cases[] = {
        {"audio/missing.wav", "no such file"},
        {"audio/garbage.ogg", "cannot be read as media"},
        {"audio/empty.wav", "cannot be read as media"},
        {"video/pattern.webm", "has no audio stream"},
    };
    // The world lives through all the cases and its error count keeps growing, so the expected
    // total grows with it. The log is cleared for each case.
    int errors = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        log.clear();
        fl::AudioSource* s = source("Speaker", c.path);
        s->play();
        EXPECT_EQ(world.errorCount(), ++errors);
        ASSERT_EQ(log.lines().size(), 1u);
        const std::string& line = log.lines()[0];
        EXPECT_NE(line.find((content.root() / c.path).string()), std::string::npos) << line;
        EXPECT_NE(line.find("object \"Speaker\": AudioSource.clip"), std::string::npos) << line;
        EXPECT_NE(line.find(c.why), std::string::npos) << line;
        EXPECT_FALSE(s->isPlaying());
        EXPECT_EQ(s->clipLength(), 0.0);
        // Further tries with the same path, as the clip or as a one-shot, must not add another
        // error.
        s->play();
        s->playOneShotFile(c.path);
        frame();
        EXPECT_EQ(world.errorCount(), errors) << "reported once";
        world.destroy(&s->gameObject());
    }
    // Failed plays leave no entry in the device's record either.
    EXPECT_TRUE(device().plays().empty());
}

TEST_F(AudioTest, SourcesKeptAcrossLoadsPlayOnAndDestroyedOnesStop) {
    content.scene("A", R"({"objects": [{"name": "Jingle", "components": [{"type": "AudioSource",
                          "fields": {"clip": "audio/tone.ogg", "loop": true}}]}]})");
    content.scene("B", R"({"objects": []})");
    fl::AudioSource* kept = source("Music", "audio/tone.ogg");
    kept->loop = true;
    // Has to come before the load, which ends the sources that belong to the scene being replaced.
    world.keepAcrossLoads(&kept->gameObject());
    kept->play();
    ASSERT_TRUE(world.loadSceneNow("A"));
    EXPECT_EQ(device().countPlaying(), 2) << "the scene's source played on awake";
    // Forty frames are about 0.67 s, so one more frame stays short of the tone's wrap at 1 s and
    // the position check below can be a plain sum.
    for (int i = 0; i < 40; ++i) frame();
    const double t = kept->time();
    ASSERT_TRUE(world.loadSceneNow("B"));
    EXPECT_EQ(device().countPlaying(), 1) << "the scene's source stopped with its scene";
    EXPECT_TRUE(kept->isPlaying());
    frame();
    EXPECT_NEAR(kept->time(), t + kFrame, 1e-6) << "no break across the load";
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(AudioTest, OperationsByNameForTimelinesAndButtons) {
    fl::AudioSource* s = source("Speaker", "audio/tone.ogg");
    const fl::ComponentClass& cls = s->componentClass();
    ASSERT_NE(cls.operation("PlayOneShot"), nullptr);
    // The declared argument type tells a caller by name to pass a string, here the path of the
    // clip.
    EXPECT_EQ(cls.operation("PlayOneShot")->arg, fl::ArgType::String);
    cls.operation("Play")->call(*s, {});
    cls.operation("PlayOneShot")->call(*s, std::string("audio/click.wav"));
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->oneShotsPlaying(), 1);
    cls.operation("Stop")->call(*s, {});
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(device().countPlays("audio/tone.ogg"), 1);
    EXPECT_EQ(device().countPlays("audio/click.wav"), 1);
}

// Starts the scene's music once another source's intro is over, the way a music switch does.
class AudioTestSwitch : public fl::Component {
public:
    // Registers the names under which a scene file sets these fields. A change here must be
    // matched in the JSON of the test below.
    static void reflect(fl::ClassBuilder<AudioTestSwitch>& c) {
        c.field("music", &AudioTestSwitch::music).field("next", &AudioTestSwitch::next);
    }
    fl::Ref<fl::AudioSource> music;
    fl::AssetPath next;
    int switches = 0;

protected:
    void update() override {
        // Waits while the intro plays. The switches count makes this happen once, so a later stop
        // of the music does not start it again.
        if (!music || music->isPlaying() || switches > 0) return;
        // The clip is replaced before play(), which starts whatever the source holds at that
        // moment. The loop flag can follow, since the source's settings are handed over by the end
        // of the frame.
        music->clip = next;
        music->play();
        music->loop = true;
        ++switches;
    }
};
// Lets the scene text below create the component by its type name.
FL_REGISTER_COMPONENT(AudioTestSwitch);

TEST_F(AudioTest, FromASceneFile) {
    // The switch's "music" names its own object, so the reference resolves to the AudioSource
    // beside it, the one playing the intro.
    content.scene("Sound", R"({"objects": [
        {"name": "AudioManager", "components": [
            {"type": "AudioSource", "fields": {"clip": "audio/click.wav", "volume": 0.5, "playOnAwake": true}},
            {"type": "AudioTestSwitch", "fields": {"music": "AudioManager", "next": "audio/tone.ogg"}}]},
        {"name": "Quiet", "components": [{"type": "AudioSource", "fields": {"clip": "audio/tone.ogg", "playOnAwake": false}}]}]})");
    ASSERT_TRUE(world.loadSceneNow("Sound")) << world.lastLoadError();
    auto* music = world.find("AudioManager")->getComponent<fl::AudioSource>();
    auto* sw = world.find("AudioManager")->getComponent<AudioTestSwitch>();
    ASSERT_EQ(device().plays().size(), 1u);
    EXPECT_EQ(device().plays()[0].clip, "audio/click.wav");
    EXPECT_EQ(device().plays()[0].source, "AudioManager");
    EXPECT_FLOAT_EQ(device().plays()[0].volume, 0.5f);

    const double started = now();
    while (sw->switches == 0) {
        frame();
        // The intro lasts 0.2 s and the switch checks once a frame, so one frame beyond that is
        // the latest it may happen.
        ASSERT_LT(now() - started, kClick + kFrame) << "switched in the frame after the intro ended";
    }
    EXPECT_GE(now() - started, kClick);
    // 150 frames are 2.5 s, more than two cycles of the tone, so it could not still be playing
    // without the loop.
    for (int i = 0; i < 150; ++i) frame();
    EXPECT_TRUE(music->isPlaying()) << "the music loops";
    EXPECT_EQ(device().countPlays("audio/tone.ogg"), 1);
    EXPECT_EQ(device().countPlays(), 2) << "the quiet source played nothing";
    EXPECT_EQ(world.errorCount(), 0);
}

} // namespace
