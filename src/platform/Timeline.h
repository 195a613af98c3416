#pragma once
// Timelines: authored sequences of tracks over time (content/timelines/NAME.json), played by a
// PlayableDirector component on a scene object.
//
// ## File
//
//     { "duration": 12,
//       "tracks": [
//         { "type": "activation", "name": "Hint", "binding": "Canvas/Hint", "clips": [ { "start": 1, "end": 4 } ],
//           "postPlayback": "revert" },
//         { "type": "signal", "name": "Stops", "binding": "GameControllerRig", "markers": [
//             { "time": 5, "component": "BombRig", "field": "timelinePaused", "value": true },
//             { "time": 9, "component": "TimeLinePauser", "operation": "Pause" },
//             { "time": 10, "component": "Counter", "operation": "Add", "argument": 2 } ] },
//         { "type": "audio", "name": "Dialogue", "binding": "CM vcam1", "clips": [ { "time": 0.5, "clip": "audio/intro.ogg" } ] },
//         { "type": "animation", "name": "Camera", "binding": "CM vcam1", "keys": [
//             { "time": 0, "position": [0, 1, -4], "rotation": [15, 0, 0] },
//             { "time": 6, "position": [0, 2, -3], "rotation": [30, 10, 0] } ] } ] }
//
// Every track has `type`, `binding` (an object path from the scene root), and may have `name` and
// `muted` (false). Times are seconds from 0 to `duration`.
// - activation: the bound object is active while the playhead is inside a clip (start <= t < end) and
//   inactive before, between and after the clips. When the director stops, `postPlayback` decides:
//   "revert" (default: the state it had when playback began), "active", "inactive" or "leave".
// - signal: markers that set a designer field (`value`, written as in scene files) or call a public
//   operation (`argument` optional, for operations that take one; else the type's zero) of the first
//   component of class `component` on the bound object, through the component registry.
// - audio: at each clip's time, calls "PlayOneShot" with the clip's asset path on the bound object's
//   AudioSource (found by class name in the registry; a build without it reports the track as broken).
// - animation: local position and/or Euler rotation (degrees) of the bound object, linear between
//   keys, holding the first key before it and the last after it. Every key animates the same channels.
//   When the director stops the object stays where the track left it.
//
// ## Playback
// - States: stopped, playing, paused. `isPlaying` is true only while playing; at the end, wrap mode
//   "hold" stays playing at `duration` (nothing more happens), "stop" stops (time back to 0).
// - Playing advances by the frame's game time in the director's per-frame step. Markers and audio clips
//   fire once when the playhead passes them (previous time < marker time <= new time), in time order
//   (ties in track order, then file order); a playback begun at time t also fires those exactly at t.
//   A marker that pauses, stops or seeks the director ends that frame's firing at the marker's time.
// - Paused: the time and the evaluated state are held; nothing fires. `resume` (or `play`) continues.
// - `setTime` seeks: nothing in between fires, markers at the target time count as passed; while playing
//   or paused the continuous tracks show the new time at once. While stopped it sets where `play` begins.
// - Muted marks: each director keeps its own, starting from the file's `muted`. A muted track has no
//   effect at all: it is not evaluated, its markers pass without firing, and its binding is not
//   required (a broken binding is reported when the track is unmuted while bound).
// - Bindings are resolved when playback begins (play or pause from stopped; the start step resolves
//   them too, to report broken ones early). A missing binding names the file, track and path; the track
//   then does nothing until the next playback.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/Resources.h"

namespace fl {

class Content;

enum class TrackKind { Activation, Signal, Audio, Animation };
enum class PostPlayback { Revert, Active, Inactive, LeaveAsIs };
const char* trackKindName(TrackKind kind);

// A signal marker: set `field` to `value`, or call `operation` with `value` as its argument.
struct TimelineMarker {
    double time = 0.0;
    const ComponentClass* component = nullptr;
    const FieldInfo* field = nullptr;
    const OperationInfo* operation = nullptr;
    Value value;
    // Reference fields: the object paths written, resolved when the director binds.
    std::vector<std::string> refs;
};

struct ActivationClip {
    double start = 0.0;
    double end = 0.0;
};

struct AudioClipKey {
    double time = 0.0;
    std::string clip;  // asset path
};

struct TransformKey {
    double time = 0.0;
    Vec3 position{0.0f};
    Vec3 rotation{0.0f};  // Euler degrees
};

struct TimelineTrack {
    TrackKind kind = TrackKind::Signal;
    std::string name;
    bool muted = false;
    std::string binding;
    PostPlayback postPlayback = PostPlayback::Revert;
    std::vector<ActivationClip> clips;     // activation, in time order
    std::vector<TimelineMarker> markers;   // signal, in time order
    std::vector<AudioClipKey> audio;       // audio, in time order
    std::string audioClass = "AudioSource";
    std::vector<TransformKey> keys;        // animation, in time order
    bool animatesPosition = false;
    bool animatesRotation = false;
};

struct TimelineAsset {
    std::string file;
    double duration = 0.0;
    std::vector<TimelineTrack> tracks;

    // Reads and checks a timeline; nullptr with `error` set (file, field, what) when it is broken.
    static std::shared_ptr<TimelineAsset> parse(const Content& content, const std::string& text, const std::string& file,
                                                 std::string& error);
};

// Timelines read from content files, shared while someone uses them.
class TimelineLibrary : public Service, public ResourceCache {
public:
    // The world's timeline cache.
    static std::unique_ptr<TimelineLibrary> makeDefault(World& world);
    explicit TimelineLibrary(World& world) : world_(&world) {}
    // The timeline at asset path `path`; nullptr with `error` set when missing or broken.
    std::shared_ptr<const TimelineAsset> load(const std::string& path, std::string& error);
    // Drops the timelines no director holds.
    size_t dropUnused() override { return cache_.dropUnused(); }
    // Timelines kept.
    size_t cachedCount() const { return cache_.size(); }

private:
    World* world_;
    AssetCache<TimelineAsset> cache_;
};

class PlayableDirector : public Component {
public:
    static void reflect(ClassBuilder<PlayableDirector>& c);
    enum class State { Stopped, Playing, Paused };

    // Designer settings.
    AssetPath timeline;
    bool playOnAwake = true;       // play from the start step
    std::string wrapMode = "hold";  // at the end: "hold" (stay there, playing) or "stop"

    // Starts playback (from the current time, 0 unless set while stopped), or resumes a paused one.
    void play();
    // Holds the current time and state; from stopped, binds and holds at the current time.
    void pause();
    // Continues a paused playback; nothing when stopped or playing.
    void resume();
    // Ends playback: post-playback states applied, time back to 0.
    void stop();
    // The playhead, seconds.
    double time() const { return time_; }
    // Seeks to `seconds` (clamped to 0..duration); fires nothing.
    void setTime(double seconds);
    // The timeline's length, seconds (0 without one).
    double duration() const { return asset_ ? asset_->duration : 0.0; }
    // Playing (not paused, not stopped); stays true while held at the end in wrap mode "hold".
    bool isPlaying() const { return state_ == State::Playing; }
    // Stopped, playing or paused.
    State state() const { return state_; }

    // The timeline played, or nullptr.
    const std::shared_ptr<const TimelineAsset>& asset() const { return asset_; }
    // Plays `asset` from now on (stops first); muted marks start from the asset's.
    void setAsset(std::shared_ptr<const TimelineAsset> asset);
    // Reads `timeline` again; a broken or missing file is reported and leaves no timeline.
    bool loadTimeline();

    // The output tracks: the timeline's top-level tracks in file order.
    size_t outputTrackCount() const { return tracks_.size(); }
    // The track's name ("" for no such track).
    const std::string& trackName(size_t index) const;
    // This director's muted mark of the track.
    bool isTrackMuted(size_t index) const { return index < tracks_.size() && tracks_[index].muted; }
    // Sets the muted mark; takes effect from the next evaluation.
    void setTrackMuted(size_t index, bool muted);

    // Registered operations (for signals and UI): Play, Pause, Resume, Stop.
    void Play() { play(); }
    void Pause() { pause(); }
    void Resume() { resume(); }
    void Stop() { stop(); }

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    struct TrackState {
        bool muted = false;
        bool bound = false;
        bool reported = false;   // its broken binding has been reported
        std::string bindError;
        ObjectRef object;
        bool activeAtBegin = true;
    };
    struct Event {
        double time = 0.0;
        uint32_t track = 0;
        AnyRef target;
        const FieldInfo* field = nullptr;
        const OperationInfo* operation = nullptr;
        Value value;
    };

    void begin();
    void bind();
    bool bindTrack(size_t index, std::vector<Event>& events, std::string& why);
    void reportTrack(size_t index, const std::string& what);
    // Fires the events up to `t`; false when a handler changed playback (or destroyed the director).
    bool fireUntil(double t);
    void evaluate(double t);
    size_t firstEventAfter(double t, bool inclusive) const;

    std::shared_ptr<const TimelineAsset> asset_;
    std::vector<TrackState> tracks_;
    std::vector<Event> events_;  // every bound marker and audio clip, in firing order
    size_t cursor_ = 0;          // the next event to fire
    double time_ = 0.0;
    double evaluatedAt_ = -1.0;  // the time last shown by the continuous tracks (-1: none)
    State state_ = State::Stopped;
    bool bound_ = false;
    uint64_t changes_ = 0;       // bumped by every playback change, so firing notices a handler's
};

} // namespace fl
