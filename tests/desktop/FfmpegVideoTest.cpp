// The FFmpeg video service: real decoding on worker threads through VideoPlayer, pictures picked by time.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/sdl/FfmpegVideoService.h"
#include "support/TestContent.h"

namespace {

namespace fs = std::filesystem;

// Four of these steps pass for each picture of the pattern.
constexpr float kFrame = 1.0f / 60.0f;
constexpr const char* kPattern = "video/pattern.webm";  // 2 s, 160x90, 15 frames per second
// How long one picture stays the one due, about 0.067 s.
constexpr double kPicture = 1.0 / 15.0;

// Installs the real service in a world, so players created there decode through it. The world's
// time moves only with step while the decoder's thread runs in real time; the helpers here bring
// the two together.
class FfmpegVideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Works on copies, so tests can put broken or shortened files beside the real ones.
        for (const char* dir : {"audio", "video"})
            fs::copy(fs::path(FUSELAB_CONTENT_DIR) / dir, content.root() / dir, fs::copy_options::recursive);
        auto made = std::make_unique<fl::FfmpegVideoService>(world);
        // Kept before the move, because the world owns the service from then on. The pointer is
        // good as long as the world keeps that service.
        service = made.get();
        world.setService<fl::VideoService>(std::move(made));
    }
    fl::VideoPlayer* player(const std::string& name, const std::string& file) {
        auto* p = world.createObject(name)->addComponent<fl::VideoPlayer>();
        // Only names the file; the test calls prepare or play itself.
        p->file.path = file;
        return p;
    }
    // The decoder runs on its own: give it real time until the picture shown is the one due at the
    // player's time (or `seconds` pass).
    bool catchUp(fl::VideoPlayer& p, double seconds = 5.0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            // The world is not stepped in this loop, so the player's time stands still while the
            // decoder catches up.
            service->show(p);
            const double shown = service->shownTime(p);
            // A negative time means no picture yet. Otherwise the picture must be no later than
            // the player's time and less than one picture older, with 1 ms of slack for rounded
            // timestamps. At 0.5 s the picture of 0.467 s passes, the one of 0.4 s is too old and
            // the one of 0.533 s is too early.
            if (shown >= 0.0 && shown <= p.time() + 1e-3 && shown > p.time() - kPicture - 1e-3) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // One frame, then the picture for its time.
    void frame(fl::VideoPlayer& p) {
        world.step(kFrame);
        // The step may have ended the video, and then there is no picture to wait for.
        if (p.isPlaying()) {
            // A failed ASSERT here leaves only this helper; the calling test records the failure
            // and goes on.
            ASSERT_TRUE(catchUp(p)) << "no picture for " << p.time() << " s";
        }
    }
    // Steps until the first picture arrives (the player waits for it).
    bool start(fl::VideoPlayer& p) {
        p.play();
        // The time stays at zero until the player moves, so it serves as the sign. The count
        // bounds the wait if no picture ever comes.
        for (int i = 0; i < 2000 && p.time() == 0.0; ++i) {
            world.step(kFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return p.time() > 0.0 && catchUp(p);
    }
    static std::vector<unsigned char> pixels(const fl::VideoFrame& f) {
        // Copies width * height * 4 bytes, 57,600 for the pattern, so the picture can still be
        // compared after the service has moved on to others.
        return {f.rgba, f.rgba + static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 4};
    }

    // The world is declared after content and so destroyed first: the media files are still there
    // while it and its service shut down.
    fl::LogCapture log{true};
    fltest::TempContent content;
    fl::World world{content.content()};
    fl::FfmpegVideoService* service = nullptr;
};

TEST_F(FfmpegVideoTest, OpenReadsLengthSizeAndRate) {
    fl::VideoPlayer* p = player("Screen", kPattern);
    // Prepared but not played: the file's facts and the worker must be there already, while no
    // picture is shown.
    p->prepare();
    ASSERT_TRUE(p->isPrepared()) << p->error();
    EXPECT_NEAR(p->length(), 2.0, 0.005);
    EXPECT_EQ(p->width(), 160);
    EXPECT_EQ(p->height(), 90);
    EXPECT_DOUBLE_EQ(p->frameRate(), 15.0);
    EXPECT_EQ(service->workerCount(), 1u);
    EXPECT_EQ(service->currentFrame(*p), nullptr) << "nothing shown before it plays";
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(FfmpegVideoTest, PicturesFollowThePlayersTime) {
    fl::VideoPlayer* p = player("Screen", kPattern);
    ASSERT_TRUE(start(*p));
    const fl::VideoFrame* first = service->currentFrame(*p);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 160);
    EXPECT_EQ(first->height, 90);
    const auto early = pixels(*first);
    EXPECT_NE(std::count(early.begin(), early.end(), early[0]), static_cast<long>(early.size())) << "a pattern, not a fill";
    // Every fourth byte, beginning at index 3, is the alpha value.
    for (size_t i = 3; i < early.size(); i += 4) ASSERT_EQ(early[i], 255) << "opaque";
    const unsigned long long firstSerial = first->serial;

    // The serial changes with the picture, so counting its changes counts pictures even though
    // each one stays for several frames.
    unsigned long long lastSerial = firstSerial;
    int changes = 0;
    while (p->time() < 1.0) {
        frame(*p);
        const fl::VideoFrame* f = service->currentFrame(*p);
        ASSERT_NE(f, nullptr);
        EXPECT_GE(f->serial, lastSerial);
        if (f->serial != lastSerial) ++changes;
        lastSerial = f->serial;
    }
    EXPECT_GE(changes, 12) << "about 15 pictures a second";
    EXPECT_LE(changes, 16);
    const auto later = pixels(*service->currentFrame(*p));
    ASSERT_EQ(later.size(), early.size());
    size_t differing = 0;
    // Differences of up to 8 are ignored as too small to count. More than a fiftieth of the bytes,
    // 1,152 of 57,600, must differ by more than that.
    for (size_t i = 0; i < early.size(); ++i)
        if (std::abs(static_cast<int>(early[i]) - static_cast<int>(later[i])) > 8) ++differing;
    EXPECT_GT(differing, early.size() / 50) << "the picture moves on";
    EXPECT_EQ(world.errorCount(), 0);
}

// The runner's pacing: no real time is given to the decoder, yet every frame shows the picture due at the
// player's time, and the player starts moving on the frame after `play`, as headless.
TEST_F(FfmpegVideoTest, InLockstepEveryFrameShowsThePictureDueAtItsTime) {
    // A world of its own, because the one of the fixture already has a service with the default
    // pacing.
    fl::World stepped{content.content()};
    auto made = std::make_unique<fl::FfmpegVideoService>(stepped, fl::FfmpegVideoService::Pacing::Lockstep);
    fl::FfmpegVideoService& lockstep = *made;
    stepped.setService<fl::VideoService>(std::move(made));
    auto* p = stepped.createObject("Screen")->addComponent<fl::VideoPlayer>();
    p->file.path = kPattern;
    p->isLooping = true;
    int ends = 0;
    p->onLoopPointReached.push_back([&](fl::VideoPlayer&) { ++ends; });
    p->play();
    // Checked before any step: in lockstep, play itself must already have brought the first
    // picture.
    EXPECT_EQ(lockstep.shownTime(*p), 0.0) << "the first picture at once";
    // The exact time can be the key, because the second round reads the same timestamps from the
    // same file.
    std::map<double, std::vector<unsigned char>> firstRound;  // by presentation time
    int compared = 0;
    // Two and a half seconds: past the loop point, whose seek back is waited for too.
    for (int i = 1; i <= 150; ++i) {
        // 150 steps of 1/60 s make 2.5 s, so the 2 s video loops once and about 30 frames fall in
        // the second round.
        stepped.step(kFrame);
        if (i == 1) {
            EXPECT_DOUBLE_EQ(p->time(), static_cast<double>(kFrame)) << "no frame spent waiting for the decoder";
        }
        const double shown = lockstep.shownTime(*p);
        ASSERT_LE(shown, p->time() + 1e-3) << "frame " << i;
        // There is no retry as in catchUp: the picture has to be right as soon as the step
        // returns.
        ASSERT_GT(shown, p->time() - kPicture - 1e-3) << "frame " << i << ": the decoder was behind";
        const fl::VideoFrame* f = lockstep.currentFrame(*p);
        ASSERT_NE(f, nullptr);
        if (ends == 0) {
            firstRound[shown] = pixels(*f);
        } else if (auto it = firstRound.find(shown); it != firstRound.end()) {
            EXPECT_EQ(pixels(*f), it->second) << "the loop shows the same picture for " << shown << " s";
            ++compared;
        }
    }
    // Without this the comparison could pass by never finding a time from the first round.
    EXPECT_GT(compared, 20);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(stepped.errorCount(), 0);
}

TEST_F(FfmpegVideoTest, LoopsAndRestartsSeekBack) {
    fl::VideoPlayer* p = player("Screen", kPattern);
    p->isLooping = true;
    int ends = 0;
    p->onLoopPointReached.push_back([&](fl::VideoPlayer&) { ++ends; });
    ASSERT_TRUE(start(*p));
    const auto opening = pixels(*service->currentFrame(*p));
    while (ends == 0) frame(*p);
    // The time has gone back to the start instead of running on past 2 s.
    EXPECT_LT(p->time(), 0.1);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_GE(service->seekCount(*p), 1);
    EXPECT_LT(service->shownTime(*p), 0.1);
    EXPECT_EQ(pixels(*service->currentFrame(*p)), opening) << "the same first picture again";

    // Half a second of play moves the video away from its start, so the restart below has
    // something to seek back over.
    for (int i = 0; i < 30; ++i) frame(*p);
    const int seeks = service->seekCount(*p);
    p->stop();
    p->play();
    // Stopping and playing again costs exactly one seek, counted by the time play returns.
    EXPECT_EQ(service->seekCount(*p), seeks + 1);
    ASSERT_TRUE(catchUp(*p));
    // No step has run since play, so the player's time is still zero and only the very first
    // picture is due.
    EXPECT_EQ(service->shownTime(*p), 0.0);
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(FfmpegVideoTest, FilesThatCannotPlayAreRefused) {
    content.file("video/notes.webm", "this is not a video");
    struct Case { const char* file; const char* reason; };
    int errors = 0;
    // Three different failures: no file, a readable file with sound only, and a file that is not
    // media. The reason must tell them apart.
    for (const Case& c : {Case{"video/missing.webm", "no such file"}, Case{"audio/tone.ogg", "has no video stream"},
                          Case{"video/notes.webm", "cannot be read as media"}}) {
        SCOPED_TRACE(c.file);
        fl::VideoPlayer* p = player("Screen", c.file);
        int ends = 0;
        p->onLoopPointReached.push_back([&](fl::VideoPlayer&) { ++ends; });
        p->play();
        EXPECT_TRUE(p->failed());
        EXPECT_NE(p->error().find(c.reason), std::string::npos) << p->error();
        // The world keeps its count across the cases, so the expected total grows by one for each
        // refused file.
        EXPECT_EQ(world.errorCount(), ++errors);
        EXPECT_EQ(service->workerCount(), 0u) << "no thread left running";
        // A refused video must still report its end, so that whatever waits for it can go on.
        world.step(kFrame);
        EXPECT_EQ(ends, 1) << "ends at once";
        EXPECT_EQ(service->currentFrame(*p), nullptr);
        world.destroy(&p->gameObject());
    }
}

// A video module that cannot be opened leaves the game without pictures, not without a game: each player
// reports the reason once, naming the module, and plays black for its length.
TEST_F(FfmpegVideoTest, AVideoModuleThatCannotBeOpenedIsNamedAndItsVideosPlayBlack) {
    content.file("lib/libfuselab_video.so", "not a shared library");
    // The first path does not exist; the second is a file that is no library.
    for (const char* name : {"nowhere/libfuselab_video.so", "lib/libfuselab_video.so"}) {
        const fs::path module = content.root() / name;
        SCOPED_TRACE(module.string());
        // A new world for each path, so its error count starts from zero.
        fl::World stranded{content.content()};
        auto made = std::make_unique<fl::FfmpegVideoService>(stranded, fl::FfmpegVideoService::Pacing::Free, module);
        fl::FfmpegVideoService& without = *made;
        stranded.setService<fl::VideoService>(std::move(made));
        auto* p = stranded.createObject("Screen")->addComponent<fl::VideoPlayer>();
        p->file.path = kPattern;
        int ends = 0;
        p->onLoopPointReached.push_back([&](fl::VideoPlayer&) { ++ends; });
        p->play();
        EXPECT_TRUE(p->isPrepared()) << "the length comes from the file's headers";
        EXPECT_DOUBLE_EQ(p->length(), 2.0);
        for (int i = 0; i < 2000 && p->time() == 0.0; ++i) {
            stranded.step(kFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(stranded.errorCount(), 1);
        EXPECT_TRUE(log.contains("the video module " + module.string() + " cannot be opened")) << "named in the report";
        // 200 steps are about 3.3 s of the world's time, enough for the 2 s length. They need no
        // sleep, as no decoder has to keep up.
        for (int i = 0; i < 200 && ends == 0; ++i) {
            stranded.step(kFrame);
            EXPECT_EQ(without.currentFrame(*p), nullptr) << "black";
        }
        EXPECT_EQ(ends, 1) << "the video ran its length";
        EXPECT_EQ(stranded.errorCount(), 1) << "reported once";
        // Each round then searches only its own messages.
        log.clear();
    }
}

TEST_F(FfmpegVideoTest, AFileCutShortEndsCleanly) {
    const auto whole = fs::file_size(content.root() / kPattern);
    fs::copy_file(content.root() / kPattern, content.root() / "video/cut.webm");
    // Half the bytes keep the beginning of the file with its headers and lose the later pictures.
    fs::resize_file(content.root() / "video/cut.webm", whole / 2);
    fl::VideoPlayer* p = player("Screen", "video/cut.webm");
    int ends = 0;
    p->onLoopPointReached.push_back([&](fl::VideoPlayer&) { ++ends; });
    p->play();
    // Refusing the file when it is opened is also accepted, provided no thread is left; the rest
    // of the test applies only if it plays.
    if (p->failed()) {
        EXPECT_EQ(service->workerCount(), 0u);
        GTEST_SKIP() << "refused at open: " << p->error();
    }
    for (int i = 0; i < 2000 && p->time() == 0.0; ++i) {
        world.step(kFrame);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Up to 10 s of the world's time for a 2 s video, so an end that never comes fails the check
    // below instead of hanging the test.
    for (int i = 0; i < 600 && ends == 0; ++i) {
        world.step(kFrame);
        service->show(*p);
    }
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(p->isPlaying());
    const fl::VideoFrame* last = service->currentFrame(*p);
    ASSERT_NE(last, nullptr) << "the pictures before the cut were shown";
    // The last picture shown must come from before the cut, well short of the full 2 s.
    EXPECT_LT(service->shownTime(*p), 1.5);
    world.destroy(&p->gameObject());
    EXPECT_EQ(service->workerCount(), 0u);
}

TEST_F(FfmpegVideoTest, OpeningAndClosingLeavesNoThread) {
    for (int i = 0; i < 25; ++i) {
        fl::VideoPlayer* p = player("Screen", i % 2 ? kPattern : "video/explosion.webm");
        p->play();
        ASSERT_TRUE(p->isPrepared()) << p->error();
        // Zero to three steps, so the player is closed at different points of its start, including
        // before any frame has run.
        for (int f = 0; f < i % 4; ++f) world.step(kFrame);
        if (i % 3 == 0) {
            p->file.path = kPattern;  // a new file closes the old one
            p->prepare();
        }
        // Still one after a change of file: the old worker has to be gone, not joined by a second.
        EXPECT_EQ(service->workerCount(), 1u);
        world.destroy(&p->gameObject());
        EXPECT_EQ(service->workerCount(), 0u);
    }
    // Players still open when the service goes: its destructor joins them.
    {
        // Leaving this block destroys the world with all three players still open.
        fl::World other{content.content()};
        other.setService<fl::VideoService>(std::make_unique<fl::FfmpegVideoService>(other));
        for (int i = 0; i < 3; ++i) {
            auto* p = other.createObject("Screen")->addComponent<fl::VideoPlayer>();
            p->file.path = kPattern;
            p->play();
        }
        other.step(kFrame);
    }
    // Closing a video early is not an error.
    EXPECT_EQ(world.errorCount(), 0);
}

} // namespace
