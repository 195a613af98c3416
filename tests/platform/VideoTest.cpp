// Video players and the headless video service: real file lengths in game time, the end event, errors.

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/MediaProbe.h"
#include "platform/Video.h"
#include "platform/headless/HeadlessVideoService.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;

// Seconds in one step. The step counts below follow from it: 30 steps are 0.5 s and 150 steps are
// 2.5 s at normal time scale.
constexpr float kFrame = 1.0f / 60.0f;
// The path is relative to the content root. The same string is set on players, joined to the root
// for the probe and passed to countPlays, so these must stay in step.
constexpr const char* kPattern = "video/pattern.webm";  // 2 s, 160x90, 15 frames per second

// Works on a copy in the temporary content, so a test can add broken files next to the real ones.
// The audio folder is needed too, for the case of a file without a picture.
void copyMedia(const fltest::TempContent& content) {
    for (const char* dir : {"audio", "video"})
        fs::copy(fs::path(FUSELAB_CONTENT_DIR) / dir, content.root() / dir, fs::copy_options::recursive);
}

// Game time of each end event of one player.
struct Ends {
    std::vector<double> at;
    // The callback captures this, so an Ends must neither move nor go away while the player can
    // still raise the event.
    void watch(fl::VideoPlayer& p) {
        p.onLoopPointReached.push_back([this](fl::VideoPlayer& v) { at.push_back(v.world().time().time); });
    }
};

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override { copyMedia(content); }
    void frame() { world.step(kFrame); }
    double now() const { return world.time().time; }
    fl::VideoPlayer* player(const std::string& name, const std::string& file) {
        auto* p = world.createObject(name)->addComponent<fl::VideoPlayer>();
        p->file.path = file;
        return p;
    }
    fl::HeadlessVideoService& service() {
        // The cast is to a reference, so a world that runs another video service makes it throw
        // std::bad_cast instead of handing back null.
        return dynamic_cast<fl::HeadlessVideoService&>(world.service<fl::VideoService>());
    }

    // The order of these members matters. The world is built from content, so content comes first;
    // destruction runs in reverse, so the world goes before its content and before the log
    // capture.
    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
};

// A 16:9 picture in views of other shapes: stretched as it always was, or with its shape kept, whole
// inside the view (bars left over) or over the whole view (the overhang cut off), centred either way.
TEST(VideoPlacementTest, ThePictureKeepsItsShapeWhenAsked) {
    struct Case {
        const char* what;
        fl::VideoAspect mode;
        fl::Vec2 view;
        // Both hold the low corner and then the high corner as fractions: rect is the part of the
        // view that is covered, uv the part of the picture that is shown.
        fl::Vec4 rect, uv;
    };
    // For the 1680x720 view, fitting inside makes the picture 1280 wide, 0.7619 of the view, which
    // leaves 0.1190 on each side. Fitting outside makes it 945 high, of which 720 shows, so the
    // same 0.1190 is cut at top and bottom. For 1024x768 the picture is 1365 wide and 0.125 is cut
    // from each side.
    const Case cases[] = {
        {"stretched upright", fl::VideoAspect::Stretch, {720, 1280}, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {"inside, same shape", fl::VideoAspect::FitInside, {1280, 720}, {0, 0, 1, 1}, {0, 0, 1, 1}},
        // 720 wide shows the picture 405 high: 0.3164 of 1280, centred.
        {"inside, upright", fl::VideoAspect::FitInside, {720, 1280}, {0, 0.3418f, 1, 0.6582f}, {0, 0, 1, 1}},
        {"inside, wider view", fl::VideoAspect::FitInside, {1680, 720}, {0.1190f, 0, 0.8810f, 1}, {0, 0, 1, 1}},
        // Over an upright view the picture is 2276 wide: the middle 0.3164 of it shows.
        {"outside, upright", fl::VideoAspect::FitOutside, {720, 1280}, {0, 0, 1, 1}, {0.3418f, 0, 0.6582f, 1}},
        {"outside, 4:3", fl::VideoAspect::FitOutside, {1024, 768}, {0, 0, 1, 1}, {0.125f, 0, 0.875f, 1}},
        {"outside, wider view", fl::VideoAspect::FitOutside, {1680, 720}, {0, 0, 1, 1}, {0, 0.1190f, 1, 0.8810f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fl::VideoPlacement p = fl::placeVideo(c.mode, 1280, 720, c.view.x, c.view.y);
        for (int i = 0; i < 4; ++i) {
            // The tolerance covers the expected fractions, which are rounded to four digits.
            EXPECT_NEAR(p.rect[i], c.rect[i], 1e-3f) << "rect " << i;
            EXPECT_NEAR(p.uv[i], c.uv[i], 1e-3f) << "uv " << i;
        }
    }
    // A picture of no size yet is simply stretched.
    EXPECT_EQ(fl::placeVideo(fl::VideoAspect::FitInside, 0, 0, 720, 1280).rect, fl::Vec4(0, 0, 1, 1));
}

TEST_F(VideoTest, TheProbeReadsLengthSizeAndRate) {
    std::string error;
    const fl::MediaInfo* info = world.service<fl::MediaProbe>().get(content.root() / kPattern, error);
    // A null result means failure, with the reason in error; stopping here keeps the lines below
    // from using a null pointer.
    ASSERT_TRUE(info) << error;
    // The length may be up to 5 ms off two seconds, so the tests below compare end times with
    // length() and not with 2.0.
    EXPECT_NEAR(info->duration, 2.0, 0.005);
    EXPECT_TRUE(info->hasVideo);
    EXPECT_FALSE(info->hasAudio);
    EXPECT_EQ(info->width, 160);
    EXPECT_EQ(info->height, 90);
    EXPECT_DOUBLE_EQ(info->frameRate, 15.0);
    EXPECT_EQ(info->videoCodec, "vp9");

    fl::VideoPlayer* p = player("Screen", kPattern);
    EXPECT_FALSE(p->isPrepared());
    // Preparing makes length and size known without starting playback, so isPlaying stays false.
    p->prepare();
    EXPECT_TRUE(p->isPrepared());
    EXPECT_FALSE(p->isPlaying());
    EXPECT_NEAR(p->length(), 2.0, 0.005);
    EXPECT_EQ(p->width(), 160);
    EXPECT_EQ(p->height(), 90);
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(VideoTest, TheEndEventComesAfterTheFilesLengthInGameTime) {
    // At scale 0.5 a step adds only 1/120 s of game time, so the two-second file takes about 240
    // steps instead of 120. A player that ran on unscaled time would end too early.
    for (float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        world.time().timeScale = scale;
        fl::VideoPlayer* p = player("Splash", kPattern);
        Ends ends;
        ends.watch(*p);
        p->play();
        const double started = now();
        EXPECT_TRUE(p->isPlaying());
        const long long playFrame = world.time().frameCount;
        while (ends.at.empty()) {
            frame();
            // Bounds the loop: without it, a player that never raised its event would keep the
            // test running for ever.
            ASSERT_LT(now() - started, 3.0) << "no end event";
            ASSERT_NEAR(p->time(), now() - started, 1e-6);
            // The picture number is the elapsed time times 15, rounded down, so 1.0 s gives 15.
            // The tiny addend keeps a product just below a whole number from dropping to the
            // picture before.
            EXPECT_EQ(p->frame(), static_cast<long long>((now() - started) * 15.0 + 1e-9));
        }
        const double step = static_cast<double>(kFrame * scale);
        EXPECT_GE(ends.at[0] - started, p->length() - 1e-9) << "not before the end";
        EXPECT_LT(ends.at[0] - started, p->length() + step) << "within a frame of it";
        EXPECT_FALSE(p->isPlaying());
        // After its end a player that does not loop stays at its full length; it neither runs on
        // nor rewinds until it is played again.
        EXPECT_DOUBLE_EQ(p->time(), p->length());
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_EQ(ends.at.size(), 1u) << "once";
        // back() is this pass's first play, so it has to be read before the second play below adds
        // another entry.
        EXPECT_EQ(service().plays().back().frame, playFrame);

        // Played again after its end, it starts over.
        p->play();
        EXPECT_EQ(p->time(), 0.0);
        EXPECT_TRUE(p->isPlaying());
        // The replay is still running and its callback points at this pass's ends, so the object
        // must go before the next pass steps the world.
        world.destroy(&p->gameObject());
    }
    // Two time scales with two plays each.
    EXPECT_EQ(service().countPlays(kPattern), 4);
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(VideoTest, ALoopingVideoWrapsAndRaisesTheEventEachTime) {
    fl::VideoPlayer* p = player("Background", kPattern);
    p->isLooping = true;
    Ends ends;
    ends.watch(*p);
    p->play();
    const double started = now();
    // Five seconds of a two-second file: ends fall due at 2 s and 4 s, and the third round is 1 s
    // in when the loop stops.
    while (now() - started < 5.0) {
        frame();
        ASSERT_TRUE(p->isPlaying());
        // Strictly less: a looping player wraps and is never seen standing at its full length,
        // unlike one that plays once.
        ASSERT_LT(p->time(), p->length());
    }
    ASSERT_EQ(ends.at.size(), 2u);
    for (size_t i = 0; i < ends.at.size(); ++i) {
        // Both due times count from the first play and not from the previous end, so time lost at
        // each wrap would add up and show.
        const double due = static_cast<double>(i + 1) * p->length();
        EXPECT_GE(ends.at[i] - started, due - 1e-9);
        EXPECT_LT(ends.at[i] - started, due + kFrame);
    }
    EXPECT_NEAR(p->time(), 1.0, kFrame);
}

TEST_F(VideoTest, PauseHoldsStopRewindsAndADisabledPlayerWaits) {
    fl::VideoPlayer* p = player("Screen", kPattern);
    p->play();
    for (int i = 0; i < 30; ++i) frame();
    p->pause();
    const double held = p->time();
    EXPECT_NEAR(held, 0.5, 1e-6);
    EXPECT_TRUE(p->isPaused());
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(p->time(), held);
    // On a paused player, play resumes; on one that has reached its end, it starts from zero.
    p->play();
    frame();
    EXPECT_NEAR(p->time(), held + kFrame, 1e-6) << "goes on from where it was held";

    p->setEnabled(false);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_NEAR(p->time(), held + kFrame, 1e-6) << "a disabled player holds its picture";
    // isPlaying stays true while a disabled player holds still, so it does not by itself mean that
    // time is moving.
    EXPECT_TRUE(p->isPlaying());
    p->setEnabled(true);

    p->stop();
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->time(), 0.0);
    // Stopping rewinds but keeps the file prepared.
    EXPECT_TRUE(p->isPrepared());
    frame();
    EXPECT_EQ(p->time(), 0.0);
}

TEST_F(VideoTest, ABrokenFileIsAnErrorAndEndsAtOnce) {
    content.file("video/garbage.webm", std::string(4096, '\x5a'));
    content.file("video/empty.webm", "");
    struct Case { std::string file; const char* why; };
    // The rows separate the ways to fail: no file, bytes that are not media, a file of zero bytes,
    // readable media without a picture, and no path at all.
    const Case cases[] = {
        {"video/missing.webm", "no such file"},
        {"video/garbage.webm", "cannot be read as media"},
        {"video/empty.webm", "cannot be read as media"},
        {"audio/tone.ogg", "has no video stream"},
        {"", "no video file set"},
    };
    int errors = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Cleared for each row so that the single line expected below belongs to this play.
        log.clear();
        fl::VideoPlayer* p = player("Intro", c.file);
        p->isLooping = true;  // a broken file ends once all the same
        Ends ends;
        ends.watch(*p);
        p->play();
        // The world's error count runs on over all rows, so the expected number grows by one with
        // each.
        EXPECT_EQ(world.errorCount(), ++errors);
        ASSERT_EQ(log.lines().size(), 1u);
        const std::string& line = log.lines()[0];
        // With no file set there is no full path to look for in the message.
        if (!c.file.empty()) {
            EXPECT_NE(line.find((content.root() / c.file).string()), std::string::npos) << line;
        }
        EXPECT_NE(line.find("object \"Intro\": VideoPlayer.file"), std::string::npos) << line;
        EXPECT_NE(line.find(c.why), std::string::npos) << line;
        EXPECT_TRUE(p->failed());
        EXPECT_FALSE(p->isPrepared());
        EXPECT_FALSE(p->isPlaying());
        EXPECT_EQ(p->length(), 0.0);
        EXPECT_TRUE(ends.at.empty()) << "raised at the next step, not inside play";

        const double played = now();
        frame();
        ASSERT_EQ(ends.at.size(), 1u);
        EXPECT_NEAR(ends.at[0] - played, kFrame, 1e-6);
        for (int i = 0; i < 10; ++i) frame();
        EXPECT_EQ(ends.at.size(), 1u);

        p->play();  // each play ends once more; the error is not repeated
        frame();
        EXPECT_EQ(ends.at.size(), 2u);
        EXPECT_EQ(world.errorCount(), errors);
        world.destroy(&p->gameObject());
    }
    // A play that fails is not recorded by the service.
    EXPECT_TRUE(service().plays().empty());
}

// Plays the intro and, when it ends, stops it, hides it and starts the loop: a closing-video switch.
class VideoTestSwitch : public fl::Component {
public:
    // These strings are the keys under "fields" in the scene below, so a rename has to be made in
    // both places.
    static void reflect(fl::ClassBuilder<VideoTestSwitch>& c) {
        c.field("startVideoObj", &VideoTestSwitch::startVideoObj)
            .field("loopVideoObj", &VideoTestSwitch::loopVideoObj)
            .field("menu", &VideoTestSwitch::menu);
    }
    fl::ObjectRef startVideoObj, loopVideoObj, menu;
    fl::VideoPlayer* startVideo = nullptr;
    fl::VideoPlayer* loopVideo = nullptr;
    // Negative until the closing video has ended; the test relies on this to tell whether the
    // event came.
    double endedAt = -1.0;

protected:
    // Finds and prepares both players while the scene loads, so changePlayers can start the loop
    // without a prepare step of its own.
    void awake() override {
        startVideo = startVideoObj->getComponent<fl::VideoPlayer>();
        loopVideo = loopVideoObj->getComponent<fl::VideoPlayer>();
        startVideo->prepare();
        loopVideo->prepare();
        loopVideo->waitForFirstFrame = true;
    }
    void start() override {
        startVideo->onLoopPointReached.push_back([this](fl::VideoPlayer& p) { changePlayers(p); });
        startVideo->play();
    }

private:
    // Runs inside the end event of startVideo, so that player has to cope with being stopped, and
    // its object with being switched off, by its own callback.
    void changePlayers(fl::VideoPlayer&) {
        fl::Log::line("loop point reached");
        endedAt = world().time().time;
        startVideo->stop();
        startVideoObj->setActive(false);
        loopVideo->play();
        menu->setActive(true);
    }
};
// Lets the scene loader create the component from its type name.
FL_REGISTER_COMPONENT(VideoTestSwitch);

TEST_F(VideoTest, FromASceneFile) {
    // playOnAwake is false on both players, so only the director starts them. Loop has
    // waitForFirstFrame false in the file, which makes the change to true in awake visible.
    content.scene("Closing", R"({"objects": [
        {"name": "Main Camera", "components": [{"type": "Camera", "fields": {"isMain": true}}]},
        {"name": "Start", "components": [{"type": "VideoPlayer", "fields": {"file": "video/pattern.webm",
            "playOnAwake": false, "targetCamera": "Main Camera"}}]},
        {"name": "Loop", "components": [{"type": "VideoPlayer", "fields": {"file": "video/pattern.webm",
            "playOnAwake": false, "isLooping": true, "waitForFirstFrame": false, "renderOverScene": true}}]},
        {"name": "Menu", "active": false},
        {"name": "Director", "components": [{"type": "VideoTestSwitch",
            "fields": {"startVideoObj": "Start", "loopVideoObj": "Loop", "menu": "Menu"}}]}]})");
    ASSERT_TRUE(world.loadSceneNow("Closing")) << world.lastLoadError();
    // findAny is used for objects that may be switched off; find returns null for those, as the
    // check on Start shows after the switch.
    auto* start = world.findAny("Start")->getComponent<fl::VideoPlayer>();
    auto* loop = world.findAny("Loop")->getComponent<fl::VideoPlayer>();
    auto* director = world.find("Director")->getComponent<VideoTestSwitch>();
    auto* camera = world.find("Main Camera")->getComponent<fl::Camera>();
    EXPECT_EQ(start->targetCamera.get(), camera);
    EXPECT_EQ(loop->camera(), camera) << "no target: the main camera";
    EXPECT_TRUE(loop->renderOverScene);
    EXPECT_TRUE(start->isPrepared());
    EXPECT_TRUE(loop->isPrepared());
    EXPECT_TRUE(loop->waitForFirstFrame) << "set by the director when it was created";

    frame();  // the director starts and plays the closing video in this frame
    ASSERT_TRUE(start->isPlaying());
    // Read after the step, because play was called during it and playback counts from that step's
    // time.
    const double started = now();
    // 2.5 s is enough to pass the end of the two-second video, yet leaves the loop about half a
    // second in, well before its own end.
    for (int i = 0; i < 150; ++i) frame();
    ASSERT_GE(director->endedAt, 0.0);
    EXPECT_GE(director->endedAt - started, start->length() - 1e-9);
    EXPECT_LT(director->endedAt - started, start->length() + kFrame);
    EXPECT_FALSE(start->isPlaying());
    EXPECT_EQ(start->time(), 0.0);
    EXPECT_EQ(world.find("Start"), nullptr);
    EXPECT_NE(world.find("Menu"), nullptr);
    EXPECT_TRUE(loop->isPlaying());

    int lines = 0;
    for (const auto& l : log.lines()) lines += l == "loop point reached";
    EXPECT_EQ(lines, 1);
    // Both players show the same file, so one play of each makes two.
    EXPECT_EQ(service().countPlays(kPattern), 2);
    ASSERT_EQ(service().plays().size(), 2u);
    EXPECT_EQ(service().plays()[0].player, "Start");
    EXPECT_EQ(service().plays()[1].player, "Loop");

    // Operations by name, as a button or timeline calls them.
    loop->componentClass().operation("Pause")->call(*loop, {});
    EXPECT_FALSE(loop->isPlaying());
    // Play by name resumes the paused loop, just as the direct call does.
    loop->componentClass().operation("Play")->call(*loop, {});
    EXPECT_TRUE(loop->isPlaying());
    EXPECT_EQ(world.errorCount(), 0);
}

} // namespace
