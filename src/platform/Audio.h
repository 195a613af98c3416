#pragma once
// Sound: clips read from files below the content folder, sources on scene objects that play them, and
// the device that mixes what the sources play.
//
// - Audio runs on real (unscaled) time: a clip of 1 second plays for 1 second whatever the time scale.
// - A source plays one clip at a time (`play` restarts it); one-shots overlap on top of it, never stop or
//   replace its clip, follow its volume, pitch and mute, and end by their own lengths. `isPlaying`,
//   `time`, `stop` and `pause` are about the clip; one-shots are counted by `oneShotsPlaying`.
// - Fields are plain members that game code writes directly; a source hands changes of volume, pitch,
//   loop and mute to the device at its next operation or query, and at least once per frame (after-frame
//   step). Assigning another clip stops the one playing.
// - A missing or unreadable clip is reported once (file, object, field) and plays as silence that ends
//   at once: nothing plays and nothing is recorded.
// - Sources on objects kept across loads keep playing through scene loads; destroying a source stops
//   everything it plays.
// - Headless, the device (platform/headless/HeadlessAudioDevice.h) plays nothing but follows every voice
//   through its clip's real length and records every play, so tests and play scripts can check what was heard.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Registry.h"
#include "platform/World.h"

namespace fl {

class AudioSource;

// A sound file, read once by the AudioLibrary.
struct AudioClip {
    // Below the content folder ("audio/click.wav").
    std::string path;
    // Seconds; 0 when the file could not be read.
    double duration = 0.0;
    // Samples per second and channels of the file's audio stream.
    int sampleRate = 0;
    int channels = 0;
    // False when the file is missing or unreadable; `error` then says why.
    bool loaded = false;
    std::string error;
};
using AudioClipPtr = std::shared_ptr<const AudioClip>;

// Every clip the world uses, read once per path and shared.
class AudioLibrary : public Service {
public:
    explicit AudioLibrary(World& world) : world_(world) {}
    static std::unique_ptr<AudioLibrary> makeDefault(World& world);

    // The clip at `path` below the content folder, read on first use; nullptr for an empty path. A file
    // that is missing or unreadable is reported once, naming the file and the object and field of
    // `asker` (when given), and gives a clip that is not loaded.
    AudioClipPtr clip(const std::string& path, const Component* asker = nullptr, std::string_view field = {});
    // Number of different clips read so far.
    size_t size() const { return clips_.size(); }

private:
    World& world_;
    std::unordered_map<std::string, std::shared_ptr<AudioClip>> clips_;
};

// How a voice sounds; a source's fields, or for a one-shot the source's volume times its scale.
struct VoiceSettings {
    float volume = 1.0f;  // 0..1 for a source's own clip; a one-shot's scale may take it higher
    float pitch = 1.0f;   // playback rate, 1 normal; 0 holds the voice where it is
    bool loop = false;
    bool mute = false;    // silent, but still playing and moving on
    bool operator==(const VoiceSettings&) const = default;
};

// One sound playing on the device: a source's clip or one of its one-shots. 0 is no voice.
using VoiceId = uint64_t;

// The mixer. A backend installs its own before any scene starts (sources keep the device they first used).
class AudioDevice : public Service {
public:
    // A world without a backend: the headless device (made in platform/headless, see World.h).
    static std::unique_ptr<AudioDevice> makeDefault(World& world);

    // Starts `clip` from its beginning for `source`; a one-shot never loops. Returns 0 when nothing plays.
    virtual VoiceId start(const AudioSource& source, const AudioClipPtr& clip, const VoiceSettings& settings,
                          bool oneShot) = 0;
    // Stops a voice for good; unknown or finished voices are ignored.
    virtual void stop(VoiceId voice) = 0;
    // Holds a voice where it is (true) or lets it go on (false).
    virtual void setPaused(VoiceId voice, bool paused) = 0;
    // New volume, pitch, loop or mute for a voice that plays.
    virtual void change(VoiceId voice, const VoiceSettings& settings) = 0;
    // True while the voice sounds: started, not stopped, not paused, not past the end of its clip.
    virtual bool isPlaying(VoiceId voice) const = 0;
    // Seconds into the voice's clip (looping voices wrap); 0 for a voice that is gone.
    virtual double time(VoiceId voice) const = 0;
    // Once per frame, after the per-frame pass: mixing chores, finished voices let go.
    virtual void update(World& world) = 0;

    // Runs `update` once for the frame being stepped; every source calls it in its after-frame step.
    void frame(World& world);

private:
    long long lastFrame_ = -1;
};

// Plays clips from a scene object. Designer fields as below; operations "Play", "Stop", "Pause",
// "UnPause" and "PlayOneShot" (a clip path) for timelines and buttons.
class AudioSource : public Component {
public:
    static void reflect(ClassBuilder<AudioSource>& c);

    AssetPath clip;
    float volume = 1.0f;       // 0..1
    float pitch = 1.0f;        // playback rate
    bool loop = false;
    bool mute = false;
    bool playOnAwake = true;   // plays `clip` in its creation step
    bool spatial = false;      // placed in 3D; every sound is played flat for now

    // Plays `clip` from its start (restarting it if it plays); one-shots go on.
    void play();
    // Stops the clip; one-shots end by their own lengths.
    void stop();
    // Holds the clip where it is; `unPause` lets it go on.
    void pause();
    void unPause();
    // The clip sounds (false while paused, after its end, or when it could not be read).
    bool isPlaying() const;
    bool isPaused() const;
    // Seconds into the clip (real time, wrapping when it loops); 0 when it does not play.
    double time() const;
    // Length of `clip` in seconds; 0 without a clip or when it could not be read.
    double clipLength() const;
    // The clip `clip` names, read on first use; nullptr when none is set.
    AudioClipPtr currentClip() const;

    // Plays `oneShot` over whatever the source plays, at the source's volume times `volumeScale`.
    void playOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.0f);
    void playOneShot(const AssetPath& oneShot, float volumeScale = 1.0f);
    // The "PlayOneShot" operation: the clip at `clipPath` below the content folder, at the source's volume.
    void playOneShotFile(const std::string& clipPath);
    // One-shots of this source still sounding.
    int oneShotsPlaying() const;
    // The device's voice for the clip (0 when none); a new one on every start, so tests can tell a
    // restart from a clip that goes on.
    VoiceId voice() const { return voice_; }

protected:
    void awake() override;
    void lateUpdate() override;
    void onDestroy() override;

private:
    struct OneShot {
        VoiceId voice = 0;
        float scale = 1.0f;
    };
    AudioDevice& device() const;
    VoiceSettings settings() const;
    VoiceSettings oneShotSettings(float scale) const;
    // Hands changed fields to the device; a new clip stops the old one.
    void sync() const;

    mutable AudioDevice* device_ = nullptr;
    mutable std::string clipPath_;   // the path `clip_` was read for
    mutable AudioClipPtr clip_;
    mutable bool clipResolved_ = false;
    mutable VoiceId voice_ = 0;
    mutable bool paused_ = false;
    mutable VoiceSettings sent_;
    mutable std::vector<OneShot> oneShots_;
    bool reportedNoClip_ = false;
};

} // namespace fl
