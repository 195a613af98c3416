#include "platform/sdl/MixerAudioDevice.h"
#include "platform/SceneFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wconversion"
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <vorbis/vorbisfile.h>
#pragma GCC diagnostic pop

namespace fl {

// A long clip decoded as it plays. The main thread opens it and sets `loop`; once the channel plays, only
// the audio thread decodes (inside the channel's effect), and the main thread reads `done`. It is freed
// only after the channel has been halted, which takes SDL's audio lock, so never under the audio thread.
struct VorbisStream {
    OggVorbis_File file{};
    bool opened = false;
    // Converts to the mix's format when the file is not already 16-bit at the mix's rate and channels.
    SDL_AudioStream* convert = nullptr;
    bool flushed = false;          // the converter has been given the file's end
    bool decodedSinceStart = false;  // guards a rewind of a file that decodes to nothing
    std::atomic<bool> loop{false};
    std::atomic<bool> done{false};  // the clip has played to its end (never while looping)
    double seconds = 0.0;
    std::array<char, 8192> scratch{};

    ~VorbisStream() {
        if (convert) SDL_FreeAudioStream(convert);
        if (opened) ov_clear(&file);
    }

    // Up to `capacity` bytes of the file's own 16-bit samples; at the end a looping stream goes on from
    // the start. 0 once the clip has ended (or cannot be decoded further).
    int decode(char* out, int capacity) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            int section = 0;
            const long got = ov_read(&file, out, capacity, SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0, 2, 1, &section);
            if (got > 0) {
                decodedSinceStart = true;
                return static_cast<int>(got);
            }
            if (got == OV_HOLE) continue;  // damaged pages skipped: the samples after them follow
            if (got < 0 || !loop.load() || !decodedSinceStart) return 0;
            if (ov_pcm_seek(&file, 0) != 0) return 0;
            decodedSinceStart = false;
        }
        return 0;
    }

    // Fills `out` with the next `length` bytes of the mix's format; silence after the end.
    void fill(Uint8* out, int length) {
        int written = 0;
        while (written < length && !done.load()) {
            if (!convert) {
                const int got = decode(reinterpret_cast<char*>(out) + written, length - written);
                if (got > 0) written += got;
                else done = true;
                continue;
            }
            const int got = SDL_AudioStreamGet(convert, out + written, length - written);
            if (got > 0) {
                written += got;
                continue;
            }
            if (got < 0 || flushed) {
                done = true;
                continue;
            }
            const int decoded = decode(scratch.data(), static_cast<int>(scratch.size()));
            if (decoded <= 0 || SDL_AudioStreamPut(convert, scratch.data(), decoded) < 0) {
                SDL_AudioStreamFlush(convert);
                flushed = true;
            }
        }
        if (written < length) std::memset(out + written, 0, static_cast<size_t>(length - written));
    }
};

void VorbisStreamDelete::operator()(VorbisStream* stream) const { delete stream; }

namespace {

// Enough for every sound the game layers at once; the finish counters are a fixed array so the audio
// thread never sees a vector being grown.
constexpr int kMaxChannels = 256;
constexpr int kFirstChannels = 16;

std::array<std::atomic<unsigned>, kMaxChannels> g_finished{};
std::atomic<bool> g_open{false};

// Runs on the audio thread (or inside Mix_HaltChannel): only counts.
void SDLCALL onChannelFinished(int channel) {
    if (channel >= 0 && channel < kMaxChannels) g_finished[static_cast<size_t>(channel)].fetch_add(1);
}

unsigned finishCount(int channel) { return g_finished[static_cast<size_t>(channel)].load(); }

bool held(const VoiceSettings& s, bool paused) { return paused || !(s.pitch > 0.0f); }

int mixerVolume(const VoiceSettings& s) {
    if (s.mute || !std::isfinite(s.volume)) return 0;
    return static_cast<int>(std::lround(std::clamp(s.volume, 0.0f, 1.0f) * static_cast<float>(MIX_MAX_VOLUME)));
}

int channelOfId(VoiceId id) { return static_cast<int>(id & 0xffffffffu); }

// The first effect on a streaming channel: runs on the audio thread, before the mixer applies the
// channel's volume, so what it writes is the clip itself.
void SDLCALL fillFromStream(int, void* buffer, int length, void* stream) {
    static_cast<VorbisStream*>(stream)->fill(static_cast<Uint8*>(buffer), length);
}

// Frames of silence a streaming channel loops: any length works, the effect overwrites all of it.
constexpr size_t kFeedFrames = 4096;

} // namespace

std::unique_ptr<MixerAudioDevice> MixerAudioDevice::create(World& world, std::string& error) {
    if (g_open.exchange(true)) {
        error = "the mixer is already open (one audio device at a time)";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        error = fmt::format("SDL audio cannot start: {}", SDL_GetError());
        g_open = false;
        return nullptr;
    }
    const int codecs = Mix_Init(MIX_INIT_OGG);
    std::string oggProblem;
    if ((codecs & MIX_INIT_OGG) == 0) oggProblem = Mix_GetError();
    if (Mix_OpenAudio(kRate, MIX_DEFAULT_FORMAT, 2, 1024) < 0) {
        error = fmt::format("the mixer cannot open the audio device: {}", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_open = false;
        return nullptr;
    }
    std::unique_ptr<MixerAudioDevice> device(new MixerAudioDevice(world));
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) != 0 && rate > 0 && channels > 0) {
        device->outRate_ = rate;
        device->outChannels_ = channels;
        device->outBytes_ = std::max(1, static_cast<int>(SDL_AUDIO_BITSIZE(format)) / 8);
        device->outFormat_ = format;
    }
    device->feedData_.assign(kFeedFrames * static_cast<size_t>(device->outChannels_ * device->outBytes_), 0);
    device->feed_ = Mix_QuickLoad_RAW(device->feedData_.data(), static_cast<Uint32>(device->feedData_.size()));
    device->channels_ = Mix_AllocateChannels(kFirstChannels);
    Mix_ChannelFinished(&onChannelFinished);
    // Not fatal: WAV clips still play, and each OGG clip reports why it cannot.
    if (!oggProblem.empty()) world.reportError("audio mixer: OGG clips cannot be decoded: " + oggProblem);
    return device;
}

MixerAudioDevice::MixerAudioDevice(World& world) : world_(world) {}

MixerAudioDevice::~MixerAudioDevice() {
    Mix_ChannelFinished(nullptr);
    Mix_HaltChannel(-1);
    // Halted channels have dropped their effects: no decoder is in use.
    voices_.clear();
    if (feed_) Mix_FreeChunk(feed_);
    for (auto& [path, clip] : chunks_)
        if (clip.chunk) Mix_FreeChunk(clip.chunk);
    chunks_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_open = false;
}

double MixerAudioDevice::now() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point origin = Clock::now();
    return std::chrono::duration<double>(Clock::now() - origin).count();
}

MixerAudioDevice::Voice* MixerAudioDevice::find(VoiceId id) {
    const size_t slot = static_cast<size_t>(channelOfId(id));
    return id != 0 && slot < voices_.size() && voices_[slot].id == id ? &voices_[slot] : nullptr;
}

const MixerAudioDevice::Voice* MixerAudioDevice::find(VoiceId id) const {
    return const_cast<MixerAudioDevice*>(this)->find(id);
}

bool MixerAudioDevice::channelDone(const Voice& v) const {
    const int channel = channelOfId(v.id);
    return finishCount(channel) != v.doneMark || Mix_Playing(channel) == 0;
}

bool MixerAudioDevice::ended(const Voice& v) const {
    if (v.id == 0) return true;
    if (v.stream) return v.stream->done.load() || channelDone(v);
    if (v.chunk) return channelDone(v) && !v.relaunch;
    return !v.settings.loop && position(v) >= v.length;
}

double MixerAudioDevice::position(const Voice& v) const {
    return v.position + (held(v.settings, v.paused) ? 0.0 : now() - v.since);
}

void MixerAudioDevice::rebase(Voice& v) {
    double p = position(v);
    if (v.settings.loop && v.length > 0.0) p = std::fmod(p, v.length);
    v.position = p;
    v.since = now();
}

void MixerAudioDevice::applyHold(const Voice& v, int channel) {
    if (!v.chunk) return;
    if (held(v.settings, v.paused)) Mix_Pause(channel);
    else Mix_Resume(channel);
}

void MixerAudioDevice::applyVolume(const Voice& v, int channel) {
    if (v.chunk) Mix_Volume(channel, mixerVolume(v.settings));
}

void MixerAudioDevice::release(Voice& v, int channel) {
    if (v.chunk && Mix_Playing(channel)) Mix_HaltChannel(channel);
    v = Voice();
}

Mix_Chunk* MixerAudioDevice::chunkFor(const AudioClip& clip) {
    if (auto it = chunks_.find(clip.path); it != chunks_.end()) {
        it->second.lastStart = ++clipStarts_;
        return it->second.chunk;
    }
    const std::string file = world_.content().asset(clip.path).string();
    std::string why;
    Mix_Chunk* chunk = Content::isReadableFile(file, why) ? Mix_LoadWAV(file.c_str()) : nullptr;
    if (!chunk) world_.reportError(fmt::format("{}: the mixer cannot read this audio clip: {}", file, Mix_GetError()));
    chunks_.emplace(clip.path, Clip{chunk, ++clipStarts_});
    if (chunk) {
        chunkBytes_ += chunk->alen;
        trimClips(chunk);
    }
    return chunk;
}

std::unique_ptr<VorbisStream, VorbisStreamDelete> MixerAudioDevice::streamFor(const AudioClip& clip) const {
    if (!(clip.duration > streamSeconds_) || !feed_) return nullptr;
    const std::string file = world_.content().asset(clip.path).string();
    std::unique_ptr<VorbisStream, VorbisStreamDelete> stream(new VorbisStream);
    if (ov_fopen(file.c_str(), &stream->file) != 0) return nullptr;
    stream->opened = true;
    const vorbis_info* info = ov_info(&stream->file, -1);
    const ogg_int64_t frames = ov_pcm_total(&stream->file, -1);
    if (!info || info->channels <= 0 || info->rate <= 0 || frames <= 0) return nullptr;
    stream->seconds = static_cast<double>(frames) / static_cast<double>(info->rate);
    if (info->channels != outChannels_ || info->rate != outRate_ || outFormat_ != AUDIO_S16SYS) {
        stream->convert = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(info->channels),
                                             static_cast<int>(info->rate), outFormat_,
                                             static_cast<Uint8>(outChannels_), outRate_);
        if (!stream->convert) return nullptr;
    }
    return stream;
}

bool MixerAudioDevice::chunkInUse(const Mix_Chunk* chunk) const {
    for (const Voice& v : voices_)
        if (v.id != 0 && v.chunk == chunk) return true;
    return false;
}

void MixerAudioDevice::trimClips(const Mix_Chunk* keep) {
    while (chunkBytes_ > clipBudget_) {
        auto oldest = chunks_.end();
        for (auto it = chunks_.begin(); it != chunks_.end(); ++it) {
            const Mix_Chunk* chunk = it->second.chunk;
            if (!chunk || chunk == keep || chunkInUse(chunk)) continue;
            if (oldest == chunks_.end() || it->second.lastStart < oldest->second.lastStart) oldest = it;
        }
        if (oldest == chunks_.end()) return;
        chunkBytes_ -= oldest->second.chunk->alen;
        // SDL_mixer stops any channel still pointing at it; none plays it (no voice holds it).
        Mix_FreeChunk(oldest->second.chunk);
        chunks_.erase(oldest);
    }
}

void MixerAudioDevice::setClipBudget(size_t bytes) {
    clipBudget_ = bytes;
    trimClips(nullptr);
}

VoiceId MixerAudioDevice::start(const AudioSource&, const AudioClipPtr& clip, const VoiceSettings& settings,
                                bool oneShot) {
    if (!clip || !clip->loaded || !(clip->duration > 0.0)) return 0;
    std::unique_ptr<VorbisStream, VorbisStreamDelete> stream = streamFor(*clip);
    Mix_Chunk* chunk = stream ? feed_ : chunkFor(*clip);

    size_t slot = voices_.size();
    for (size_t i = 0; i < voices_.size(); ++i)
        if (ended(voices_[i])) {
            slot = i;
            break;
        }
    if (slot == voices_.size()) {
        if (slot >= static_cast<size_t>(kMaxChannels)) {
            if (!reportedFull_) world_.reportError(fmt::format("audio mixer: more than {} sounds at once; {} is dropped",
                                                               kMaxChannels, clip->path));
            reportedFull_ = true;
            return 0;
        }
        voices_.emplace_back();
        if (static_cast<int>(voices_.size()) > channels_)
            channels_ = Mix_AllocateChannels(std::min(kMaxChannels, std::max(kFirstChannels, channels_ * 2)));
    }
    const int channel = static_cast<int>(slot);
    Voice& v = voices_[slot];
    release(v, channel);
    v.id = (static_cast<VoiceId>(nextGeneration_++) << 32) | static_cast<VoiceId>(slot);
    if (nextGeneration_ == 0) nextGeneration_ = 1;
    v.clip = clip;
    v.settings = settings;
    if (oneShot) v.settings.loop = false;
    v.oneShot = oneShot;
    v.since = now();
    v.chunk = chunk;
    v.length = clip->duration;
    if (stream) {
        v.stream = std::move(stream);
        v.stream->loop = v.settings.loop;
        v.length = v.stream->seconds;
        v.doneMark = finishCount(channel);
        applyVolume(v, channel);
        // The effect goes on while the channel is idle, so the channel's first buffer is already the clip.
        if (Mix_RegisterEffect(channel, &fillFromStream, nullptr, v.stream.get()) == 0 ||
            Mix_PlayChannel(channel, feed_, -1) < 0) {
            world_.reportError(fmt::format("{}: the mixer cannot stream this audio clip: {}",
                                           world_.content().asset(clip->path).string(), Mix_GetError()));
            Mix_UnregisterEffect(channel, &fillFromStream);
            v.stream.reset();
            v.chunk = nullptr;
            v.length = clip->duration;
        } else {
            applyHold(v, channel);
        }
    } else if (chunk) {
        const double bytesPerSecond = static_cast<double>(outRate_) * outChannels_ * outBytes_;
        v.length = static_cast<double>(chunk->alen) / bytesPerSecond;
        v.doneMark = finishCount(channel);
        applyVolume(v, channel);
        if (Mix_PlayChannel(channel, chunk, v.settings.loop ? -1 : 0) < 0) {
            // Follow the clip's length in silence, as when the file could not be read.
            world_.reportError(fmt::format("{}: the mixer cannot play this audio clip: {}",
                                           world_.content().asset(clip->path).string(), Mix_GetError()));
            v.chunk = nullptr;
            v.length = clip->duration;
        } else {
            applyHold(v, channel);
        }
    }
    if (!(v.length > 0.0)) {
        v = Voice();
        return 0;
    }
    return v.id;
}

void MixerAudioDevice::stop(VoiceId voice) {
    if (Voice* v = find(voice)) release(*v, channelOfId(voice));
}

void MixerAudioDevice::setPaused(VoiceId voice, bool paused) {
    Voice* v = find(voice);
    if (!v || ended(*v)) return;
    rebase(*v);
    v->paused = paused;
    applyHold(*v, channelOfId(voice));
}

void MixerAudioDevice::change(VoiceId voice, const VoiceSettings& settings) {
    Voice* v = find(voice);
    if (!v) return;
    const int channel = channelOfId(voice);
    // A voice that has ended stays ended, even when loop is turned on now.
    if (ended(*v)) return release(*v, channel);
    const bool wasLooping = v->settings.loop;
    rebase(*v);
    v->settings = settings;
    if (v->oneShot) v->settings.loop = false;
    applyVolume(*v, channel);
    applyHold(*v, channel);
    // A decoder loops or stops at the end of the pass it plays.
    if (v->stream) return v->stream->loop.store(v->settings.loop);
    if (!v->chunk || v->settings.loop == wasLooping) return;
    if (v->settings.loop) {
        if (v->relaunch) return;
        // The channel was started once: an expiry set when loop went off is cancelled; otherwise the
        // rest plays out and update starts it again looped.
        v->relaunch = true;
        Mix_ExpireChannel(channel, -1);
    } else if (v->relaunch) {
        v->relaunch = false;
    } else {
        // Looping on the mixer: let the current pass finish, then halt.
        const double left = std::max(0.0, v->length - v->position);
        Mix_ExpireChannel(channel, std::max(1, static_cast<int>(std::lround(left * 1000.0))));
    }
}

bool MixerAudioDevice::isPlaying(VoiceId voice) const {
    const Voice* v = find(voice);
    return v && !v->paused && !ended(*v);
}

double MixerAudioDevice::time(VoiceId voice) const {
    const Voice* v = find(voice);
    if (!v || ended(*v)) return 0.0;
    const double p = position(*v);
    if (v->settings.loop) return std::fmod(p, v->length);
    return std::min(p, v->length);
}

void MixerAudioDevice::update(World&) {
    for (size_t i = 0; i < voices_.size(); ++i) {
        Voice& v = voices_[i];
        if (v.id == 0) continue;
        const int channel = static_cast<int>(i);
        if (v.chunk && v.relaunch && channelDone(v)) {
            v.relaunch = false;
            v.doneMark = finishCount(channel);
            v.position = 0.0;
            v.since = now();
            if (Mix_PlayChannel(channel, v.chunk, -1) < 0) {
                v = Voice();
                continue;
            }
            applyHold(v, channel);
            continue;
        }
        if (ended(v)) release(v, channel);  // a streamed clip's channel still runs its silent feed
    }
    // Clips that were playing when the budget was last met may have ended since.
    if (chunkBytes_ > clipBudget_) trimClips(nullptr);
}

bool MixerAudioDevice::isStreaming(VoiceId voice) const {
    const Voice* v = find(voice);
    return v && v->stream && !ended(*v);
}

size_t MixerAudioDevice::streamCount() const {
    return static_cast<size_t>(std::count_if(voices_.begin(), voices_.end(),
                                             [this](const Voice& v) { return v.stream && !ended(v); }));
}

int MixerAudioDevice::channelOf(VoiceId voice) const {
    const Voice* v = find(voice);
    return v && !ended(*v) ? channelOfId(voice) : -1;
}

} // namespace fl
