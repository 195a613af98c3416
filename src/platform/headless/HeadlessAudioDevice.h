#pragma once
// The audio device of tests and the headless runner (see platform/Audio.h): no sound card; each voice
// plays for its clip's real length divided by its pitch, in real time, and every start is recorded so
// tests and play scripts can check what was heard.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Audio.h"
#include "platform/Ref.h"

namespace fl {

// What the headless device heard: one entry per start of a clip or one-shot.
struct AudioPlay {
    std::string source;   // path of the source's object from the scene root
    std::string clip;     // path below the content folder
    bool oneShot = false;
    float volume = 1.0f;  // as started (a one-shot's: the source's volume times its scale)
    bool mute = false;
    float pitch = 1.0f;
    bool loop = false;
    double realTime = 0.0;  // real seconds since start
    double gameTime = 0.0;  // game seconds since start
    long long frame = 0;
};

// The device of tests and the headless runner: no sound card; each voice plays for its clip's real length
// divided by its pitch, in real time, and every start is recorded.
class HeadlessAudioDevice final : public AudioDevice {
public:
    struct Voice {
        VoiceId id = 0;         // 0: a free slot
        AnyRef source;
        AudioClipPtr clip;
        VoiceSettings settings;
        bool oneShot = false;
        bool paused = false;
        double position = 0.0;  // seconds into the clip at real time `since`
        double since = 0.0;
    };

    explicit HeadlessAudioDevice(World& world) : world_(world) {}

    VoiceId start(const AudioSource& source, const AudioClipPtr& clip, const VoiceSettings& settings,
                  bool oneShot) override;
    void stop(VoiceId voice) override;
    void setPaused(VoiceId voice, bool paused) override;
    void change(VoiceId voice, const VoiceSettings& settings) override;
    bool isPlaying(VoiceId voice) const override;
    double time(VoiceId voice) const override;
    void update(World& world) override;

    // Every start so far, oldest first.
    const std::vector<AudioPlay>& plays() const { return plays_; }
    // A mark to count from: the number of plays recorded so far.
    size_t mark() const { return plays_.size(); }
    // Starts of the clip at `clipPath` (every clip when empty) recorded at or after `since` (a mark).
    int countPlays(std::string_view clipPath = {}, size_t since = 0) const;
    // Voices sounding now, of the clip at `clipPath` (every clip when empty).
    int countPlaying(std::string_view clipPath = {}) const;
    // A voice that has not been stopped or freed, or nullptr.
    const Voice* voice(VoiceId id) const;
    // Every voice slot; free ones have id 0, and a finished voice keeps its slot until it is freed.
    const std::vector<Voice>& voices() const { return voices_; }

private:
    double now() const;
    // Seconds into the clip now, unwrapped; `ended` tells whether a voice that does not loop is past its end.
    double position(const Voice& v, bool& ended) const;
    Voice* find(VoiceId id);
    const Voice* find(VoiceId id) const;
    void rebase(Voice& v);

    World& world_;
    std::vector<Voice> voices_;
    std::vector<AudioPlay> plays_;
    uint32_t nextGeneration_ = 1;
};

} // namespace fl
