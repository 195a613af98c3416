// Timelines and the director: when markers fire, what muted tracks and pauses do, the state the
// activation and animation tracks set, and how broken files and bindings are reported.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Timeline.h"
#include "support/TestContent.h"

namespace {

// Plays small timelines, written as JSON inside the tests, through a director and checks what
// reaches the bound objects. The fixture puts the director and a probe on one object; markers call
// the probe's operations, and it notes the name, the frame and the director's time of each call.
// Time moves on by stepping the world 1/60 second at a time or by seeking the director. For audio,
// a spy takes the place of the registered play operation. Faults in files and bindings are checked
// through the error count and the captured log.
struct Fired {
    std::string what;
    long long frame;
    double time;  // the director's time when it fired
};

// A marker target: records every operation call with the frame and the director's time.
class TimelineProbe : public fl::Component {
public:
    // The JSON in the tests uses these names: "field" sets one of the fields, "operation" calls
    // one of the operations. An argument has to fit the method, so Add refuses 1.5. The total and
    // the fired list are not registered, as the tests read them directly.
    static void reflect(fl::ClassBuilder<TimelineProbe>& c) {
        c.field("flag", &TimelineProbe::flag)
            .field("speed", &TimelineProbe::speed)
            .field("label", &TimelineProbe::label)
            .field("other", &TimelineProbe::other)
            .op("Note", &TimelineProbe::Note)
            .op("Add", &TimelineProbe::Add)
            .op("Bump", &TimelineProbe::Bump)
            .op("HoldDirector", &TimelineProbe::HoldDirector);
    }
    bool flag = false;
    float speed = 1.0f;
    std::string label;
    fl::ObjectRef other;
    int total = 0;
    std::vector<Fired> fired;

    void Note(const std::string& what) { record(what); }
    void Add(int n) {
        total += n;
        record("add " + std::to_string(n));
    }
    void Bump() { record("bump"); }
    // A signal that pauses the director it came from.
    void HoldDirector() {
        record("hold");
        // Runs in the middle of the director's firing, so the pause has to take hold before the
        // next marker, not at the next frame.
        if (auto* d = gameObject().getComponent<fl::PlayableDirector>()) d->pause();
    }

private:
    // Reads the director's time during the call, which is how a test can tell the marker's time
    // from the frame's. A probe without a director records -1, which no seek can give, since times
    // are clamped to 0 and above.
    void record(const std::string& what) {
        auto* d = gameObject().getComponent<fl::PlayableDirector>();
        fired.push_back({what, world().time().frameCount, d ? d->time() : -1.0});
    }
};
FL_REGISTER_COMPONENT(TimelineProbe);

// Stands in for the audio engineer's AudioSource when this build has none.
class TimelineStandInAudio : public fl::Component {
public:
    void PlayOneShot(const std::string&) {}
};

// Records every call of the registered AudioSource's "PlayOneShot", whichever class provides it.
class PlayOneShotSpy {
public:
    PlayOneShotSpy() {
        if (!fl::Registry::global().find("AudioSource"))
            fl::Registry::global().add<TimelineStandInAudio>("AudioSource", [](fl::ClassBuilder<TimelineStandInAudio>& c) {
                c.op("PlayOneShot", &TimelineStandInAudio::PlayOneShot);
            });
        auto* cls = const_cast<fl::ComponentClass*>(fl::Registry::global().find("AudioSource"));
        op_ = const_cast<fl::OperationInfo*>(cls->operation("PlayOneShot"));
        saved_ = op_->call;
        // The new call holds the spy's address, so the spy must not be copied or outlived by it.
        // The argument has to be text, or std::get throws. The time is left at 0 because the call
        // brings no director time with it.
        op_->call = [this](fl::Component& c, const fl::Value& v) {
            clips.push_back({std::get<std::string>(v), c.world().time().frameCount, 0.0});
        };
    }
    // Without this the registry would keep a call into a spy that no longer exists, and later
    // tests share that registry.
    ~PlayOneShotSpy() { op_->call = saved_; }
    PlayOneShotSpy(const PlayOneShotSpy&) = delete;
    PlayOneShotSpy& operator=(const PlayOneShotSpy&) = delete;
    std::vector<Fired> clips;

private:
    fl::OperationInfo* op_ = nullptr;
    std::function<void(fl::Component&, const fl::Value&)> saved_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Leaves out frame and time, so that a whole run can be compared in one go, order included.
std::vector<std::string> names(const std::vector<Fired>& fired) {
    std::vector<std::string> out;
    for (auto& f : fired) out.push_back(f.what);
    return out;
}

// The files come before the world that reads them. The rig and the probe belong to the world and
// stay null until director() or the test itself sets them.
class TimelineTest : public ::testing::Test {
protected:
    // A director on "Rig" playing `json` (written to timelines/NAME.json), with a probe on "Rig" too.
    fl::PlayableDirector* director(const std::string& json, bool playOnAwake = true, const std::string& wrap = "hold") {
        files.file("timelines/t.json", json);
        rig = world.createObject("Rig");
        probe = rig->addComponent<TimelineProbe>();
        // Set up while inactive so the creation step sees the fields, as a scene load does.
        rig->setActive(false);
        auto* d = rig->addComponent<fl::PlayableDirector>();
        d->timeline = fl::AssetPath{"timelines/t.json"};
        d->playOnAwake = playOnAwake;
        d->wrapMode = wrap;
        // The director loads its file here, so the file and all the fields must be in place by
        // now. A test can read the asset straight after.
        rig->setActive(true);
        return d;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(1.0f / 60.0f);
    }
    // The frame a marker at `seconds` should fire in: playback starts in frame 1 and each frame adds 1/60 s.
    static long long frameOf(double seconds) { return static_cast<long long>(std::ceil(seconds * 60.0 - 1e-9)); }

    fl::LogCapture log{true};
    fltest::TempContent files;
    fl::World world{files.content()};
    fl::GameObject* rig = nullptr;
    TimelineProbe* probe = nullptr;
};

// The probe's list is not cleared along the way, so each comparison covers all that has fired
// since the start, and a marker that fired twice would show up.
TEST_F(TimelineTest, SignalsFireOnceAtTheirTimesInOrderAndNotWhilePaused) {
    // Two tracks, markers written out of order: firing merges them by time, ties in track order.
    auto* d = director(R"({"duration": 3, "tracks": [
      {"type": "signal", "name": "A", "binding": "Rig", "markers": [
        {"time": 1.0, "component": "TimelineProbe", "operation": "Note", "argument": "a@1"},
        {"time": 0.25, "component": "TimelineProbe", "operation": "Note", "argument": "a@0.25"},
        {"time": 2.0, "component": "TimelineProbe", "operation": "Note", "argument": "a@2"}]},
      {"type": "signal", "name": "B", "binding": "Rig", "markers": [
        {"time": 0.5, "component": "TimelineProbe", "operation": "Add", "argument": 3},
        {"time": 1.0, "component": "TimelineProbe", "operation": "Note", "argument": "b@1"}]}]})");
    ASSERT_NE(d->asset(), nullptr);
    EXPECT_EQ(d->duration(), 3.0);

    frames(40);  // t = 0.667
    EXPECT_TRUE(d->isPlaying());
    EXPECT_EQ(names(probe->fired), (std::vector<std::string>{"a@0.25", "add 3"}));
    // One frame of slack allows for rounding and for the frame in which playback starts. For 0.25
    // seconds frameOf gives 15, so 14 to 16 pass; its tiny subtraction keeps a product just above
    // 15 from becoming 16.
    EXPECT_LE(std::llabs(probe->fired[0].frame - frameOf(0.25)), 1);
    EXPECT_LE(std::llabs(probe->fired[1].frame - frameOf(0.5)), 1);
    EXPECT_EQ(probe->total, 3);

    // Paused: time and state are held for any number of frames, nothing fires.
    d->pause();
    const double held = d->time();
    EXPECT_FALSE(d->isPlaying());
    EXPECT_EQ(d->state(), fl::PlayableDirector::State::Paused);
    frames(120);
    EXPECT_EQ(d->time(), held);
    EXPECT_EQ(probe->fired.size(), 2u);

    // Resumed: goes on from the held time; the two markers at 1 s fire together, track A first.
    d->resume();
    // Frames are counted from the resume. The held time is about 0.667, so the markers at 1 second
    // are about 20 frames away: 30 frames reach them and stop well short of the one at 2 seconds.
    const long long resumedAt = world.time().frameCount;
    frames(30);
    ASSERT_EQ(names(probe->fired), (std::vector<std::string>{"a@0.25", "add 3", "a@1", "b@1"}));
    EXPECT_LE(std::llabs(probe->fired[2].frame - resumedAt - frameOf(1.0 - held)), 1);
    EXPECT_EQ(probe->fired[2].frame, probe->fired[3].frame);
    EXPECT_NEAR(probe->fired[2].time, 1.0, 1e-9) << "a handler sees the marker's own time";

    // From about 1.17 seconds, 200 more frames would lead to 4.5, but the time stops at exactly
    // the duration.
    frames(200);  // past the end: each marker fired once
    EXPECT_EQ(probe->fired.size(), 5u);
    EXPECT_EQ(probe->fired.back().what, "a@2");
    EXPECT_EQ(d->time(), 3.0);
    EXPECT_TRUE(d->isPlaying()) << "hold: stays playing at the end";
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(TimelineTest, SignalsSetFieldsAsSceneFilesWriteThem) {
    world.createObject("Target");
    auto* d = director(R"({"duration": 1, "tracks": [
      {"type": "signal", "binding": "Rig", "markers": [
        {"time": 0.1, "component": "TimelineProbe", "field": "flag", "value": true},
        {"time": 0.2, "component": "TimelineProbe", "field": "speed", "value": 2.5},
        {"time": 0.3, "component": "TimelineProbe", "field": "label", "value": "set by the timeline"},
        {"time": 0.4, "component": "TimelineProbe", "field": "other", "value": "Target"},
        {"time": 0.5, "component": "TimelineProbe", "operation": "Bump"}]}]})");
    frames(20);
    EXPECT_TRUE(probe->flag);
    EXPECT_FLOAT_EQ(probe->speed, 2.5f);
    EXPECT_EQ(probe->label, "set by the timeline");
    EXPECT_EQ(probe->other.get(), nullptr) << "not yet at 0.4 s";
    frames(20);
    EXPECT_EQ(probe->other.get(), world.findPath("Target"));
    EXPECT_EQ(names(probe->fired), (std::vector<std::string>{"bump"}));
    EXPECT_TRUE(d->isPlaying());
    EXPECT_EQ(world.errorCount(), 0);
}

// Firing ends at the marker that pauses, even in the middle of a frame. The other two markers, at
// 0.5 and 0.505 seconds, lie within the same step of 0.0167 but have to wait. They are not lost:
// play goes on from the held 0.5, and its first frame fires both without repeating "hold".
TEST_F(TimelineTest, AMarkerThatPausesTheDirectorEndsFiringThereUntilResumed) {
    auto* d = director(R"({"duration": 2, "tracks": [
      {"type": "signal", "binding": "Rig", "markers": [
        {"time": 0.5, "component": "TimelineProbe", "operation": "HoldDirector"},
        {"time": 0.5, "component": "TimelineProbe", "operation": "Note", "argument": "same time"},
        {"time": 0.505, "component": "TimelineProbe", "operation": "Note", "argument": "same frame"}]}]})");
    frames(60);
    ASSERT_EQ(names(probe->fired), (std::vector<std::string>{"hold"}));
    EXPECT_EQ(d->state(), fl::PlayableDirector::State::Paused);
    EXPECT_NEAR(d->time(), 0.5, 1e-9) << "held at the marker's time, not the frame's";
    d->play();
    frames(1);
    EXPECT_EQ(names(probe->fired), (std::vector<std::string>{"hold", "same time", "same frame"}));
}

TEST_F(TimelineTest, MutedTracksHaveNoEffectAndNeedNoBinding) {
    // Starts switched off, so that staying off shows the muted activation track leaves it alone.
    world.createObject("Hint")->setActive(false);
    auto* d = director(R"({"duration": 2, "tracks": [
      {"type": "signal", "name": "Live", "binding": "Rig", "markers": [
        {"time": 0.2, "component": "TimelineProbe", "operation": "Note", "argument": "live"},
        {"time": 1.2, "component": "TimelineProbe", "operation": "Note", "argument": "live later"}]},
      {"type": "signal", "name": "Silent", "muted": true, "binding": "Rig", "markers": [
        {"time": 0.2, "component": "TimelineProbe", "operation": "Note", "argument": "muted"}]},
      {"type": "activation", "name": "Show", "muted": true, "binding": "Hint", "clips": [{"start": 0, "end": 2}]},
      {"type": "signal", "name": "Nowhere", "muted": true, "binding": "No/Such/Object", "markers": [
        {"time": 0.1, "component": "TimelineProbe", "operation": "Bump"}]}]})");
    ASSERT_EQ(d->outputTrackCount(), 4u);
    EXPECT_EQ(d->trackName(3), "Nowhere");
    EXPECT_TRUE(d->isTrackMuted(1));
    frames(30);
    EXPECT_EQ(names(probe->fired), (std::vector<std::string>{"live"}));
    EXPECT_FALSE(world.findPath("Hint")->activeSelf());
    EXPECT_EQ(world.errorCount(), 0) << "a muted track's binding is not required";

    // Muting and unmuting at run time; the broken binding is reported once it would matter.
    d->setTrackMuted(0, true);
    d->setTrackMuted(2, false);
    // Leads from 0.5 to 1.5 seconds, past the marker at 1.2 that would fire if track 0 were still
    // heard. The clip of track 2 runs from 0 to 2, so unmuting it switches Hint on.
    frames(60);
    EXPECT_EQ(probe->fired.size(), 1u);
    EXPECT_TRUE(world.findPath("Hint")->activeSelf());
    // The missing object is reported by the unmuting itself, with no frame in between.
    d->setTrackMuted(3, false);
    EXPECT_EQ(world.errorCount(), 1);
    EXPECT_TRUE(log.contains("timelines/t.json: track 3 \"Nowhere\": binding \"No/Such/Object\": no object at this path"));
    d->setTrackMuted(3, true);
    d->setTrackMuted(3, false);
    EXPECT_EQ(world.errorCount(), 1) << "reported once";
}

TEST_F(TimelineTest, ActivationAndAnimationTracksSetStateAtTimes) {
    auto* hint = world.createObject("Hint");  // active before playback
    auto* cam = world.createObject("CM vcam1");
    auto* d = director(R"({"duration": 4, "tracks": [
      {"type": "activation", "binding": "Hint", "clips": [{"start": 1, "end": 2}, {"start": 3, "end": 3.5}]},
      {"type": "animation", "binding": "CM vcam1", "keys": [
        {"time": 1, "position": [0, 0, 0], "rotation": [0, 0, 0]},
        {"time": 3, "position": [2, 4, -6], "rotation": [20, 40, 0]}]}]})",
                       false);
    d->pause();  // bound and held at 0
    struct Case {
        double t;
        bool active;
        fl::Vec3 position;
        float pitch, yaw;
    };
    // Values between two keys follow a straight line: 2.5 is three quarters of the way from 1 to
    // 3, so the position is 0.75 times (2, 4, -6), which is (1.5, 3, -4.5), and the pitch is 15. A
    // clip includes its start but not its end: on at 1.0, off at 2.0.
    const Case cases[] = {
        {0.0, false, {0, 0, 0}, 0, 0},     // before the first clip and key
        {1.0, true, {0, 0, 0}, 0, 0},      // clip starts; first key
        {2.0, false, {1, 2, -3}, 10, 20},  // clip ended; half way
        {2.5, false, {1.5, 3, -4.5}, 15, 30},
        {3.2, true, {2, 4, -6}, 20, 40},   // second clip; past the last key: held
        {4.0, false, {2, 4, -6}, 20, 40},  // the end
    };
    for (const Case& c : cases) {
        // A seek on a paused director sets the bound objects at once; the checks follow without a
        // frame in between.
        d->setTime(c.t);
        SCOPED_TRACE("t = " + std::to_string(c.t));
        EXPECT_EQ(hint->activeSelf(), c.active);
        const fl::Vec3 p = cam->transform().localPosition();
        EXPECT_NEAR(p.x, c.position.x, 1e-4f);
        EXPECT_NEAR(p.y, c.position.y, 1e-4f);
        EXPECT_NEAR(p.z, c.position.z, 1e-4f);
        const fl::Vec3 e = cam->transform().localEulerAngles();
        EXPECT_NEAR(e.x, c.pitch, 1e-3f);
        EXPECT_NEAR(e.y, c.yaw, 1e-3f);
    }

    // Played through frames, the clip switches within a frame of its times.
    d->setTime(0.0);
    d->play();
    long long on = -1, off = -1;
    // The first clip should show up near frame 60 and end near frame 120. The 150 frames of the
    // loop are 2.5 seconds, which ends before the second clip starts at 3.
    const long long begin = world.time().frameCount;
    for (int i = 0; i < 150; ++i) {
        frames(1);
        // Each change is noted the first time it is seen, and -1 means not yet. A change that
        // never came would be 61 or 121 frames off and fail below.
        if (on < 0 && hint->activeSelf()) on = world.time().frameCount - begin;
        if (on >= 0 && off < 0 && !hint->activeSelf()) off = world.time().frameCount - begin;
    }
    EXPECT_LE(std::llabs(on - 60), 1);
    EXPECT_LE(std::llabs(off - 120), 1);

    // Stop reverts the activation to its state when playback began (active, before the first pause).
    d->setTime(2.5);
    // This time lies between the clips, so Hint is off and the stop has something to undo.
    EXPECT_FALSE(hint->activeSelf());
    d->stop();
    EXPECT_TRUE(hint->activeSelf());
    EXPECT_EQ(world.errorCount(), 0);
}

TEST_F(TimelineTest, StopAndSetTime) {
    auto* d = director(R"({"duration": 2, "tracks": [
      {"type": "signal", "binding": "Rig", "markers": [
        {"time": 0.5, "component": "TimelineProbe", "operation": "Note", "argument": "m@0.5"},
        {"time": 1.0, "component": "TimelineProbe", "operation": "Note", "argument": "m@1"},
        {"time": 1.5, "component": "TimelineProbe", "operation": "Note", "argument": "m@1.5"}]}]})",
                       false);
    frames(5);
    EXPECT_EQ(d->state(), fl::PlayableDirector::State::Stopped);
    EXPECT_EQ(d->time(), 0.0);

    // A seek while playing fires nothing in between; a marker at the target time counts as passed.
    d->play();
    frames(1);
    d->setTime(1.0);
    EXPECT_EQ(d->time(), 1.0);
    // From 1.0 seconds, 20 frames reach 1.333 and 40 reach 1.667, so the marker at 1.5 fires in
    // the second batch. The ones at 0.5 and 1.0 were jumped over.
    frames(20);
    EXPECT_EQ(names(probe->fired), (std::vector<std::string>{}));
    frames(20);
    EXPECT_EQ(names(probe->fired), (std::vector<std::string>{"m@1.5"}));

    // Stop: time back to 0, not playing; a new play runs from the start again.
    d->stop();
    EXPECT_FALSE(d->isPlaying());
    EXPECT_EQ(d->time(), 0.0);
    frames(10);
    EXPECT_EQ(d->time(), 0.0);
    d->play();
    // Ends at 0.583 seconds, past the first marker and short of the second. The entry from the
    // earlier run is still in the list.
    frames(35);
    EXPECT_EQ(names(probe->fired), (std::vector<std::string>{"m@1.5", "m@0.5"}));

    // Set while stopped: playback begins there and fires a marker exactly at that time.
    d->stop();
    // Has to come after the stop, which sets the time back to 0 and would undo the seek.
    d->setTime(1.0);
    d->play();
    frames(1);
    EXPECT_EQ(probe->fired.back().what, "m@1");
    // Seeks are clamped to the timeline.
    d->setTime(-3);
    EXPECT_EQ(d->time(), 0.0);
    d->setTime(99);
    EXPECT_EQ(d->time(), 2.0);
}

// After 29 frames the time is 0.483, so the director still plays; two more take it past the end at
// 0.5. The last marker has to fire before the stop sets the time back to 0, and the 60 frames
// after that show that playback does not begin again.
TEST_F(TimelineTest, WrapModeStopEndsPlaybackAtTheEnd) {
    auto* d = director(R"({"duration": 0.5, "tracks": [
      {"type": "signal", "binding": "Rig", "markers": [
        {"time": 0.5, "component": "TimelineProbe", "operation": "Note", "argument": "end"}]}]})",
                       true, "stop");
    frames(29);
    EXPECT_TRUE(d->isPlaying());
    frames(2);
    EXPECT_EQ(names(probe->fired), (std::vector<std::string>{"end"})) << "a marker at the very end fires";
    EXPECT_EQ(d->state(), fl::PlayableDirector::State::Stopped);
    EXPECT_EQ(d->time(), 0.0);
    frames(60);
    EXPECT_EQ(probe->fired.size(), 1u);
}

TEST_F(TimelineTest, AudioTrackPlaysClipsOnTheBoundAudioSource) {
    // Has to come first: it registers an AudioSource class if there is none, and the component
    // below is added by that name.
    PlayOneShotSpy spy;
    // Just the opening mark of an Ogg file. The clip has to exist for the timeline to load, but
    // the spy takes the call, so no sound is decoded.
    files.file("audio/line1.ogg", "OggS");
    files.file("audio/line2.ogg", "OggS");
    world.createObject("Voice")->addComponent("AudioSource");
    director(R"({"duration": 2, "tracks": [
      {"type": "audio", "name": "Dialogue", "binding": "Voice", "clips": [
        {"time": 0.5, "clip": "audio/line1.ogg"}, {"time": 1.0, "clip": "audio/line2.ogg"}]}]})");
    frames(90);
    ASSERT_EQ(names(spy.clips), (std::vector<std::string>{"audio/line1.ogg", "audio/line2.ogg"}));
    EXPECT_LE(std::llabs(spy.clips[0].frame - frameOf(0.5)), 1);
    EXPECT_LE(std::llabs(spy.clips[1].frame - frameOf(1.0)), 1);
    EXPECT_EQ(world.errorCount(), 0);
}

// The class name is not written in the JSON, so the test loads the timeline itself, changes the
// name and hands the result to a director, without using the fixture's director().
TEST_F(TimelineTest, AnAudioTrackWithoutItsClassIsReportedAndSkipped) {
    files.file("audio/line1.ogg", "OggS");
    files.file("timelines/a.json", R"({"duration": 1, "tracks": [
      {"type": "audio", "name": "Dialogue", "binding": "Rig", "clips": [{"time": 0.1, "clip": "audio/line1.ogg"}]},
      {"type": "signal", "binding": "Rig", "markers": [
        {"time": 0.2, "component": "TimelineProbe", "operation": "Bump"}]}]})");
    std::string error;
    auto asset = world.service<fl::TimelineLibrary>().load("timelines/a.json", error);
    ASSERT_NE(asset, nullptr) << error;
    // Changed on a copy, so that the asset the library handed out stays as it was.
    auto copy = std::make_shared<fl::TimelineAsset>(*asset);
    copy->tracks[0].audioClass = "NoAudioInThisBuild";

    rig = world.createObject("Rig");
    probe = rig->addComponent<TimelineProbe>();
    auto* d = rig->addComponent<fl::PlayableDirector>();
    d->setAsset(copy);
    d->play();
    // The report comes from play itself, as no frame has run yet.
    EXPECT_EQ(world.errorCount(), 1);
    EXPECT_TRUE(log.contains("track 0 \"Dialogue\": binding \"Rig\": component class NoAudioInThisBuild is not registered"));
    frames(30);
    EXPECT_EQ(names(probe->fired), (std::vector<std::string>{"bump"})) << "the other tracks play on";
}

// Each row has one fault, and its message must name the place: the track's index, its name in
// quotes, then the list and the index in it. A track without a name is called by its type and
// index, as in "signal 0".
TEST_F(TimelineTest, BrokenFilesAreReportedWithFileAndField) {
    struct Case {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"duration": 1, "tracks": [)", "timelines/t.json:1:28: malformed JSON"},
        {R"({"tracks": []})", "timelines/t.json: duration: expected the timeline's length"},
        {R"({"duration": 1, "tracks": [{"type": "dance", "binding": "Rig"}]})", "tracks[0].type: expected activation, signal"},
        {R"({"duration": 1, "tracks": [{"type": "signal", "markers": []}]})", "tracks[0] \"signal 0\".binding:"},
        {R"({"duration": 1, "tracks": [{"type": "signal", "name": "S", "binding": "Rig", "markers": [
            {"time": 2, "component": "TimelineProbe", "operation": "Bump"}]}]})",
         "tracks[0] \"S\".markers[0].time: 2 is outside the timeline (0 to 1)"},
        {R"({"duration": 1, "tracks": [{"type": "signal", "name": "S", "binding": "Rig", "markers": [
            {"time": 0.5, "component": "Nonesuch", "operation": "Bump"}]}]})",
         "tracks[0] \"S\".markers[0].component: unknown component Nonesuch"},
        {R"({"duration": 1, "tracks": [{"type": "signal", "name": "S", "binding": "Rig", "markers": [
            {"time": 0.5, "component": "TimelineProbe", "field": "flag", "value": "yes"}]}]})",
         "tracks[0] \"S\".markers[0].value: expected true or false, got a string (TimelineProbe.flag, bool)"},
        {R"({"duration": 1, "tracks": [{"type": "signal", "name": "S", "binding": "Rig", "markers": [
            {"time": 0.5, "component": "TimelineProbe", "operation": "Add", "argument": 1.5}]}]})",
         "tracks[0] \"S\".markers[0].argument: expected an integer, got a number (TimelineProbe.Add takes int)"},
        {R"({"duration": 1, "tracks": [{"type": "signal", "name": "S", "binding": "Rig", "markers": [
            {"time": 0.5, "component": "TimelineProbe", "operation": "Jump"}]}]})",
         "tracks[0] \"S\".markers[0].operation: TimelineProbe has no operation Jump"},
        {R"({"duration": 1, "tracks": [{"type": "audio", "name": "D", "binding": "Rig", "clips": [
            {"time": 0.5, "clip": "audio/missing.ogg"}]}]})",
         "tracks[0] \"D\".clips[0].clip: asset not found: audio/missing.ogg"},
        {R"({"duration": 1, "tracks": [{"type": "animation", "name": "M", "binding": "Rig", "keys": [
            {"time": 0, "position": [0, 0, 0]}, {"time": 1, "rotation": [0, 0, 0]}]}]})",
         "tracks[0] \"M\".keys[1]: every key of a track animates the same channels"},
        {R"({"duration": 1, "tracks": [{"type": "activation", "name": "A", "binding": "Rig", "clips": [
            {"start": 0.8, "end": 0.2}]}]})",
         "tracks[0] \"A\".clips[0]: a clip must end after it starts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // The file name is the same for each row, so a new world makes sure that nothing loaded
        // for the row before can answer for this one.
        fl::World w{files.content()};
        log.clear();
        files.file("timelines/t.json", c.json);
        fl::GameObject* o = w.createObject("Rig");
        // Follows the order used in director(): the field is set while the object is off, and
        // switching it on loads the file.
        o->setActive(false);
        auto* d = o->addComponent<fl::PlayableDirector>();
        d->timeline = fl::AssetPath{"timelines/t.json"};
        o->setActive(true);
        EXPECT_EQ(d->asset(), nullptr);
        EXPECT_GE(w.errorCount(), 1);
        bool found = false;
        // Both texts have to be in the same line, so the fault is tied to the director that uses
        // the file.
        for (auto& line : log.lines()) found = found || (contains(line, c.expected) && contains(line, "Rig:PlayableDirector"));
        EXPECT_TRUE(found) << "expected a line with: " << c.expected << "\ngot: " << (log.lines().empty() ? "" : log.lines().back());
        w.step(1.0f / 60.0f);  // a director without a timeline does nothing
        EXPECT_FALSE(d->isPlaying());
    }
}

TEST_F(TimelineTest, MissingBindingNamesTheFileTrackAndPath) {
    auto* d = director(R"({"duration": 1, "tracks": [
      {"type": "signal", "name": "Ok", "binding": "Rig", "markers": [
        {"time": 0.1, "component": "TimelineProbe", "operation": "Bump"}]},
      {"type": "animation", "name": "Camera move", "binding": "CM vcam1", "keys": [{"time": 0, "position": [0, 0, 0]}]},
      {"type": "signal", "name": "No probe", "binding": "Other", "markers": [
        {"time": 0.1, "component": "TimelineProbe", "operation": "Bump"}]}]})");
    // Made after the director is switched on, yet before the first frame. It is still found, and
    // the error is about its missing probe, because bindings are looked up when playback starts.
    world.createObject("Other");
    frames(10);
    EXPECT_EQ(world.errorCount(), 2) << "reported when the director starts";
    EXPECT_TRUE(log.contains("timelines/t.json: track 1 \"Camera move\": binding \"CM vcam1\": no object at this path "
                             "(director Rig:PlayableDirector)"));
    EXPECT_TRUE(log.contains("timelines/t.json: track 2 \"No probe\": binding \"Other\": the object has no TimelineProbe"));
    EXPECT_EQ(names(probe->fired), (std::vector<std::string>{"bump"})) << "the other tracks play on";
    EXPECT_TRUE(d->isPlaying());
}

// No code calls play, and the scene does not mention playOnAwake, so this also checks that a
// director plays by default.
TEST_F(TimelineTest, ADirectorInASceneFilePlaysOnItsOwn) {
    files.file("timelines/intro.json", R"({"duration": 1, "tracks": [
      {"type": "activation", "binding": "Title", "clips": [{"start": 0.25, "end": 0.75}], "postPlayback": "active"},
      {"type": "signal", "binding": "CM vcam1", "markers": [
        {"time": 0.5, "component": "TimelineProbe", "field": "label", "value": "half way"}]}]})");
    files.scene("Intro", R"({"scene": "Intro", "objects": [
      {"name": "Title", "active": false},
      {"name": "CM vcam1", "components": [
        {"type": "PlayableDirector", "fields": {"timeline": "timelines/intro.json", "wrapMode": "stop"}},
        {"type": "TimelineProbe"}]}]})");
    ASSERT_TRUE(world.loadSceneNow("Intro")) << world.lastLoadError();
    auto* d = world.findPath("CM vcam1")->getComponent<fl::PlayableDirector>();
    auto* p = world.findPath("CM vcam1")->getComponent<TimelineProbe>();
    fl::GameObject* title = world.findPath("Title");
    // At 20 frames, 0.333 seconds, the clip is on; at 35, 0.583 seconds, the marker at 0.5 has
    // fired; at 65, 1.083 seconds, the end is passed and wrap mode "stop" has ended playback.
    frames(20);
    EXPECT_TRUE(d->isPlaying());
    EXPECT_TRUE(title->activeSelf());
    frames(15);
    EXPECT_EQ(p->label, "half way");
    frames(30);
    EXPECT_EQ(d->state(), fl::PlayableDirector::State::Stopped);
    // Title was off before playback, and going back to that state would switch it off, so being on
    // comes from the track's own setting.
    EXPECT_TRUE(title->activeSelf()) << "post-playback: active";
    EXPECT_EQ(world.errorCount(), 0);
}

// Parses the JSON files in the content's timelines folder without playing them. Subfolders are not
// searched, and a missing folder makes the iterator throw.
TEST_F(TimelineTest, ExampleTimelinesInTheContentFolderRead) {
    const fl::Content content{FUSELAB_CONTENT_DIR};
    int read = 0;
    for (auto& entry : std::filesystem::directory_iterator(content.root() / "timelines")) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        // Does not end the loop on failure, so each broken file is listed in one run.
        EXPECT_NE(fl::TimelineAsset::parse(content, text.str(), entry.path().string(), error), nullptr) << error;
        ++read;
    }
    // Without this, a folder with no JSON files would pass with nothing checked.
    EXPECT_GT(read, 0);
}

} // namespace
