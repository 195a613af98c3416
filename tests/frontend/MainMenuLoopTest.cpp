// One clip after another on one source: the source's own clip once, then the other clip looping.

#include <string>

#include <gtest/gtest.h>

#include "frontend/MainMenuLoop.h"
#include "platform/Engine.h"
#include "platform/headless/HeadlessAudioDevice.h"
#include "support/TestContent.h"

namespace {

// One step is a sixtieth of a second, so seconds(0.5f) runs 30 steps.
constexpr float kFrame = 1.0f / 60.0f;

// Builds a one-object scene in a temporary content folder, with the source and the loop component
// side by side on "Player".
class MainMenuLoopTest : public ::testing::Test {
protected:
    void SetUp() override { content.copyGame({"audio"}); }

    // The fields are pasted in as raw JSON members, so an empty string leaves the component with
    // no fields set.
    void open(const std::string& loopFields) {
        content.scene("Menu", R"({"objects": [{"name": "Player", "components": [
            {"type": "AudioSource", "fields": {"clip": "audio/tone.ogg", "playOnAwake": true}},
            {"type": "MainMenuLoop", "fields": {)" + loopFields + "}}]}]}");
        ASSERT_TRUE(world.loadSceneNow("Menu")) << world.lastLoadError();
        world.step(kFrame);
    }
    void seconds(float s) {
        for (int i = 0; i < static_cast<int>(s * 60.0f); ++i) world.step(kFrame);
    }
    fl::HeadlessAudioDevice& device() { return dynamic_cast<fl::HeadlessAudioDevice&>(world.service<fl::AudioDevice>()); }
    fl::AudioSource& source() { return *world.find("Player")->getComponent<fl::AudioSource>(); }

    // Members are destroyed in reverse order, so the world goes before the content it was built on
    // and the log.
    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
};

TEST_F(MainMenuLoopTest, TheOwnClipPlaysOnceThenTheOtherLoopsForGood) {
    open(R"("otherClip": "audio/click.wav")");
    EXPECT_EQ(world.find("Player")->getComponent<MainMenuLoop>()->audioSource.get(), &source());
    seconds(0.5f);
    EXPECT_EQ(device().countPlays("audio/click.wav"), 0) << "the tone still plays";
    // This brings the total to 3.5 seconds, past the end of the tone, so the switch has happened
    // by now.
    seconds(3.0f);
    EXPECT_EQ(device().countPlays("audio/tone.ogg"), 1);
    EXPECT_EQ(device().countPlays("audio/click.wav"), 1) << "started once, then it loops by itself";
    EXPECT_TRUE(source().isPlaying());
    EXPECT_TRUE(source().loop);
}

TEST_F(MainMenuLoopTest, APausedSourceIsLeftWhereItIs) {
    open(R"("otherClip": "audio/click.wav")");
    seconds(0.3f);
    source().pause();
    // Two seconds outlast the rest of the tone, as the same wait after unPause() shows, so a
    // paused source is not mistaken for a finished one.
    seconds(2.0f);
    EXPECT_EQ(device().countPlays("audio/click.wav"), 0);
    EXPECT_EQ(source().clip.path, "audio/tone.ogg");
    source().unPause();
    seconds(2.0f);
    EXPECT_EQ(device().countPlays("audio/tone.ogg"), 1) << "the tone went on from where it was held";
    EXPECT_EQ(device().countPlays("audio/click.wav"), 1);
}

TEST_F(MainMenuLoopTest, WithoutTheOtherClipItReportsOnceAndLeavesTheSourceAlone) {
    open("");
    seconds(3.0f);
    // About 180 steps give a single error, so the report is not repeated on each step.
    EXPECT_EQ(world.errorCount(), 1);
    EXPECT_EQ(device().countPlays(), 1) << "only the source's own clip";
    EXPECT_FALSE(source().isPlaying());
}

} // namespace
