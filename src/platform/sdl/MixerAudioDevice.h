#pragma once
// The desktop mixer: SDL_mixer at 48 kHz stereo, the rate the game's clips are written at, so they play
// without resampling. Each voice (a source's clip or a one-shot) plays on a channel of its own, so one-shots
// overlap. Voices keep their own real-time clock (seconds since start, minus time held), and a channel's
// end is learnt from SDL_mixer's finish callback, which runs on the audio thread and only bumps an atomic
// counter. Only one device can be open at a time: SDL_mixer itself is a single global mixer.
//
// Short clips (effects, most spoken lines) are read whole as Mix_Chunk (WAV or OGG) when first played and
// kept while a voice plays them and, idle, within a budget of decoded bytes, the most recently started
// first (an idle clip past it is freed and read again when next played).
//
// Long Ogg Vorbis clips (longer than kStreamSeconds: the music) stream instead: decoding a 130 s piece
// whole holds 24 MiB and stalls the frame that starts it (and the audio thread) for a good part of a
// second. A streaming voice opens its file with libvorbisfile when it starts and plays on its own channel
// like any other voice: the channel loops a short silent chunk, and an effect on the channel (run on the
// audio thread, first in the channel's chain) overwrites each buffer with the next decoded samples,
// converted to the mixer's format when the file's differs. So volume, mute, pause and pitch 0 act on the
// channel as for a chunk, and what the voice holds is the decoder's state (about 180 KiB for the music),
// never the clip. Looping happens in the decoder: at the end of the file it carries on from the first
// sample within the same buffer, so a streamed loop has no seam, and turning loop on or off while it
// plays takes effect at the end of the current pass. A streamed voice ends when the decoder runs out (the
// audio thread sets a flag; the next frame lets the channel go). Every streaming voice has its own
// decoder, so two long clips asked at once both play, each on its channel, as two chunks would; the game
// plays one (the music source's intro, then its loop). A long clip that libvorbisfile cannot open (a WAV,
// a broken file) is read as a chunk, which reports it if SDL_mixer cannot read it either.
//
// Gaps: pitch 0 holds a voice; any other pitch plays at the normal rate. Turning loop on for a chunk voice
// that plays once lets it run to its end and then starts it again looped (a gap of up to one frame).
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

// A long clip's decoder on a channel (MixerAudioDevice.cpp).
struct VorbisStream;
struct VorbisStreamDelete {
    void operator()(VorbisStream* stream) const;
};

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
    // Clips held whole now (those that could not be read included: they are not tried again).
    size_t chunkCount() const { return chunks_.size(); }
    // Decoded bytes of the clips held whole now (streamed clips hold none).
    size_t chunkBytes() const { return chunkBytes_; }
    // True while the voice plays its clip through a decoder rather than from a chunk.
    bool isStreaming(VoiceId voice) const;
    // Voices streaming now.
    size_t streamCount() const;
    // Clips longer than this (seconds) stream; applied to voices started from now on.
    void setStreamSeconds(double seconds) { streamSeconds_ = seconds; }
    // The budget of decoded bytes for idle clips (kClipBudget unless changed); applied from now on.
    void setClipBudget(size_t bytes);

    // Past this length a clip streams: 5 s is under 1 MiB decoded, and covers every effect and most of
    // the training's spoken lines; the longer lines and both music pieces stream.
    static constexpr double kStreamSeconds = 5.0;
    // The training's spoken lines play once a visit; without a bound every clip ever played would stay
    // decoded. With the music streamed, every clip the game reads whole comes to about 11.5 MiB (the
    // effects about 3 MiB, the spoken lines up to 5 s about 8.5 MiB): 16 MiB keeps all of them.
    static constexpr size_t kClipBudget = size_t{16} << 20;

private:
    struct Voice {
        VoiceId id = 0;            // 0: a free channel
        AudioClipPtr clip;
        Mix_Chunk* chunk = nullptr;  // nullptr: the clip could not be read and plays as silence
        // Set for a streamed clip (`chunk` is then the silent feed); owned here, read by the audio thread
        // while the channel plays.
        std::unique_ptr<VorbisStream, VorbisStreamDelete> stream;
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
    // A decoder for `clip` when it is long enough to stream and libvorbisfile opens it; else nullptr.
    std::unique_ptr<VorbisStream, VorbisStreamDelete> streamFor(const AudioClip& clip) const;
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
    uint16_t outFormat_ = 0;      // SDL's audio format of the mix
    // Silence that streaming channels loop; their effect replaces it with the clip.
    std::vector<uint8_t> feedData_;
    Mix_Chunk* feed_ = nullptr;
    double streamSeconds_ = kStreamSeconds;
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
