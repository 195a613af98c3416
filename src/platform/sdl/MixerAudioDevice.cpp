#include "platform/sdl/MixerAudioDevice.h"
#include "platform/SceneFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wconversion"
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#pragma GCC diagnostic pop

namespace fl {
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
    }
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
    Mix_Chunk* chunk = chunkFor(*clip);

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
    if (chunk) {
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
        if (ended(v)) v = Voice();
    }
    // Clips that were playing when the budget was last met may have ended since.
    if (chunkBytes_ > clipBudget_) trimClips(nullptr);
}

int MixerAudioDevice::channelOf(VoiceId voice) const {
    const Voice* v = find(voice);
    return v && !ended(*v) ? channelOfId(voice) : -1;
}

} // namespace fl
