#pragma once
// The desktop mixer: SDL_mixer at 48 kHz stereo, the rate the game's clips are written at, so they play
// without resampling. Each voice (a source's clip or a one-shot) plays on a channel of its own, so one-shots
// overlap. Clips are read as Mix_Chunk (WAV or OGG) when first played and
// kept while a voice plays them and, idle, within a budget of decoded bytes, the most recently started
// first (an idle clip past it is freed and read again when next played). Voices keep their own real-time
// clock (seconds since start, minus time held), and a channel's end is learnt from SDL_mixer's finish
// callback, which runs on the audio thread and only bumps an atomic counter. Only one device can be open
// at a time: SDL_mixer itself is a single global mixer.
// Gaps: pitch 0 holds a voice; any other pitch plays at the normal rate. Turning loop on for a voice that
// plays once lets it run to its end and then starts it again looped (a gap of up to one frame).
// Internal to platform/sdl: game code never includes it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Audio.h"

struct Mix_Chunk;

namespace fl {

class MixerAudioDevice final : public AudioDevice {
public:
    // Opens SDL's audio and the mixer; nullptr with `error` set to the reason when audio cannot open.
    static std::unique_ptr<MixerAudioDevice> create(World& world, std::string& error);
    // The rate the mixer opens at; a device may still grant another (then SDL_mixer converts the clips).
    static constexpr int kRate = 48000;
    // Halts every voice, frees every clip and closes the mixer.
    ~MixerAudioDevice() override;
    MixerAudioDevice(const MixerAudioDevice&) = delete;
    MixerAudioDevice& operator=(const MixerAudioDevice&) = delete;

    VoiceId start(const AudioSource& source, const AudioClipPtr& clip, const VoiceSettings& settings,
                  bool oneShot) override;
    void stop(VoiceId voice) override;
    void setPaused(VoiceId voice, bool paused) override;
    void change(VoiceId voice, const VoiceSettings& settings) override;
    bool isPlaying(VoiceId voice) const override;
    double time(VoiceId voice) const override;
    void update(World& world) override;

    // The mixer channel a voice plays on, or -1 when it is gone (tests read Mix_Volume of it).
    int channelOf(VoiceId voice) const;
    // Channels allocated on the mixer so far.
    int channelCount() const { return channels_; }
    // Clips held now (those that could not be read included: they are not tried again).
    size_t chunkCount() const { return chunks_.size(); }
    // Decoded bytes of the clips held now.
    size_t chunkBytes() const { return chunkBytes_; }
    // The budget of decoded bytes for idle clips (kClipBudget unless changed); applied from now on.
    void setClipBudget(size_t bytes);

    // The training's spoken lines and the intro music play once a visit; without a bound every clip ever
    // played would stay decoded (all of the game's clips come to about 65 MiB, each music piece 24 MiB).
    // 40 MiB is about 218 s of 48 kHz 16-bit stereo: the music loop and every short effect, with room for
    // the lines of a lesson, so a playing loop does not push the effects out.
    static constexpr size_t kClipBudget = size_t{40} << 20;

private:
    struct Voice {
        VoiceId id = 0;            // 0: a free channel
        AudioClipPtr clip;
        Mix_Chunk* chunk = nullptr;  // nullptr: the clip could not be read and plays as silence
        double length = 0.0;       // seconds of the chunk (or of the clip, for silence)
        VoiceSettings settings;
        bool oneShot = false;
        bool paused = false;
        double position = 0.0;     // seconds played up to `since`, unwrapped
        double since = 0.0;        // real seconds (device clock)
        unsigned doneMark = 0;     // the channel's finish count when it was last started
        bool relaunch = false;     // loop was turned on while playing once: start looped at the end
    };

    explicit MixerAudioDevice(World& world);
    static double now();
    Voice* find(VoiceId id);
    const Voice* find(VoiceId id) const;
    // The voice's channel reported its end since it was last started.
    bool channelDone(const Voice& v) const;
    bool ended(const Voice& v) const;
    double position(const Voice& v) const;
    // Folds time played into `position` so a change applies from now on.
    void rebase(Voice& v);
    // Pauses or resumes the channel to match paused / pitch 0.
    void applyHold(const Voice& v, int channel);
    void applyVolume(const Voice& v, int channel);
    void release(Voice& v, int channel);
    Mix_Chunk* chunkFor(const AudioClip& clip);
    // Frees idle clips, least recently started first, until the held ones fit the budget (or only
    // playing ones and `keep` are left).
    void trimClips(const Mix_Chunk* keep);
    bool chunkInUse(const Mix_Chunk* chunk) const;

    World& world_;
    std::vector<Voice> voices_;   // index = mixer channel
    int channels_ = 0;
    uint32_t nextGeneration_ = 1;
    int outRate_ = kRate;
    int outChannels_ = 2;
    int outBytes_ = 2;            // bytes per sample
    struct Clip {
        Mix_Chunk* chunk = nullptr;  // nullptr: could not be read
        uint64_t lastStart = 0;      // order of the last start that asked for it
    };
    std::unordered_map<std::string, Clip> chunks_;  // by clip path
    size_t chunkBytes_ = 0;
    size_t clipBudget_ = kClipBudget;
    uint64_t clipStarts_ = 0;
    bool reportedFull_ = false;
};

} // namespace fl
