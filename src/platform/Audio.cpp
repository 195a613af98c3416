#include "platform/Audio.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/MediaProbe.h"

namespace fl {
namespace {

float unitVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
float rate(float pitch) { return std::isfinite(pitch) ? std::max(pitch, 0.0f) : 0.0f; }

} // namespace

// ---- clips

std::unique_ptr<AudioLibrary> AudioLibrary::makeDefault(World& world) { return std::make_unique<AudioLibrary>(world); }

AudioClipPtr AudioLibrary::clip(const std::string& path, const Component* asker, std::string_view field) {
    if (path.empty()) return nullptr;
    if (auto it = clips_.find(path); it != clips_.end()) return it->second;

    auto made = std::make_shared<AudioClip>();
    made->path = path;
    const std::filesystem::path file = world_.content().asset(path);
    std::string why;
    if (!Content::staysInside(path)) {
        why = "not below the content folder";
    } else if (auto info = probeMedia(file, why)) {
        if (!info->hasAudio) {
            why = "has no audio stream";
        } else {
            made->duration = info->duration;
            made->sampleRate = info->sampleRate;
            made->channels = info->channels;
            made->loaded = true;
        }
    }
    if (!made->loaded) {
        made->error = why;
        std::string where;
        if (asker)
            where = fmt::format(" object \"{}\": {}.{}:", asker->gameObject().path(), asker->componentClass().name,
                                field.empty() ? std::string_view("clip") : field);
        world_.reportError(fmt::format("{}:{} cannot play this audio clip: {}", file.string(), where, why));
    }
    clips_.emplace(path, made);
    return made;
}

// ---- device

std::unique_ptr<AudioDevice> AudioDevice::makeDefault(World& world) {
    return std::make_unique<HeadlessAudioDevice>(world);
}

void AudioDevice::frame(World& world) {
    if (world.time().frameCount == lastFrame_) return;
    lastFrame_ = world.time().frameCount;
    update(world);
}

double HeadlessAudioDevice::now() const { return world_.time().realtimeSinceStartup; }

double HeadlessAudioDevice::position(const Voice& v, bool& ended) const {
    const double p = v.position + (v.paused ? 0.0 : (now() - v.since) * static_cast<double>(rate(v.settings.pitch)));
    ended = !v.settings.loop && p >= v.clip->duration;
    return p;
}

HeadlessAudioDevice::Voice* HeadlessAudioDevice::find(VoiceId id) {
    const size_t slot = static_cast<size_t>(id & 0xffffffffu);
    return id != 0 && slot < voices_.size() && voices_[slot].id == id ? &voices_[slot] : nullptr;
}

const HeadlessAudioDevice::Voice* HeadlessAudioDevice::find(VoiceId id) const {
    return const_cast<HeadlessAudioDevice*>(this)->find(id);
}

// Folds the time played so far into `position`, so new settings apply from now on; frees a finished voice.
void HeadlessAudioDevice::rebase(Voice& v) {
    bool ended = false;
    double p = position(v, ended);
    if (ended) {
        v = Voice();
        return;
    }
    if (v.settings.loop) p = std::fmod(p, v.clip->duration);
    v.position = p;
    v.since = now();
}

VoiceId HeadlessAudioDevice::start(const AudioSource& source, const AudioClipPtr& clip, const VoiceSettings& settings,
                                   bool oneShot) {
    if (!clip || !clip->loaded || !(clip->duration > 0.0)) return 0;
    size_t slot = voices_.size();
    for (size_t i = 0; i < voices_.size(); ++i) {
        bool ended = voices_[i].id == 0;
        if (!ended) position(voices_[i], ended);
        if (ended) {
            slot = i;
            break;
        }
    }
    if (slot == voices_.size()) voices_.emplace_back();
    Voice& v = voices_[slot];
    v = Voice();
    v.id = (static_cast<VoiceId>(nextGeneration_++) << 32) | static_cast<VoiceId>(slot);
    if (nextGeneration_ == 0) nextGeneration_ = 1;
    v.source = &source;
    v.clip = clip;
    v.settings = settings;
    if (oneShot) v.settings.loop = false;
    v.oneShot = oneShot;
    v.since = now();

    AudioPlay play;
    play.source = source.gameObject().path();
    play.clip = clip->path;
    play.oneShot = oneShot;
    play.volume = v.settings.volume;
    play.mute = v.settings.mute;
    play.pitch = v.settings.pitch;
    play.loop = v.settings.loop;
    play.realTime = now();
    play.gameTime = world_.time().time;
    play.frame = world_.time().frameCount;
    plays_.push_back(std::move(play));
    return v.id;
}

void HeadlessAudioDevice::stop(VoiceId voice) {
    if (Voice* v = find(voice)) *v = Voice();
}

void HeadlessAudioDevice::setPaused(VoiceId voice, bool paused) {
    Voice* v = find(voice);
    if (!v) return;
    rebase(*v);
    if (v->id != 0) v->paused = paused;
}

void HeadlessAudioDevice::change(VoiceId voice, const VoiceSettings& settings) {
    Voice* v = find(voice);
    if (!v) return;
    // Settle first under the old settings: a clip that has already ended stays ended when loop is turned on.
    rebase(*v);
    if (v->id == 0) return;
    const bool oneShot = v->oneShot;
    v->settings = settings;
    if (oneShot) v->settings.loop = false;
}

bool HeadlessAudioDevice::isPlaying(VoiceId voice) const {
    const Voice* v = find(voice);
    if (!v || v->paused) return false;
    bool ended = false;
    position(*v, ended);
    return !ended;
}

double HeadlessAudioDevice::time(VoiceId voice) const {
    const Voice* v = find(voice);
    if (!v) return 0.0;
    bool ended = false;
    const double p = position(*v, ended);
    if (ended) return 0.0;
    return v->settings.loop ? std::fmod(p, v->clip->duration) : p;
}

void HeadlessAudioDevice::update(World&) {
    for (auto& v : voices_) {
        if (v.id == 0) continue;
        bool ended = false;
        position(v, ended);
        if (ended) v = Voice();
    }
}

int HeadlessAudioDevice::countPlays(std::string_view clipPath, size_t since) const {
    int n = 0;
    for (size_t i = since; i < plays_.size(); ++i)
        if (clipPath.empty() || plays_[i].clip == clipPath) ++n;
    return n;
}

int HeadlessAudioDevice::countPlaying(std::string_view clipPath) const {
    int n = 0;
    for (const auto& v : voices_)
        if (v.id != 0 && isPlaying(v.id) && (clipPath.empty() || v.clip->path == clipPath)) ++n;
    return n;
}

const HeadlessAudioDevice::Voice* HeadlessAudioDevice::voice(VoiceId id) const {
    const Voice* v = find(id);
    if (!v) return nullptr;
    bool ended = false;
    position(*v, ended);
    return ended ? nullptr : v;
}

// ---- sources

void AudioSource::reflect(ClassBuilder<AudioSource>& c) {
    c.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("mute", &AudioSource::mute)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("spatial", &AudioSource::spatial)
        .op("Play", &AudioSource::play)
        .op("Stop", &AudioSource::stop)
        .op("Pause", &AudioSource::pause)
        .op("UnPause", &AudioSource::unPause)
        .op("PlayOneShot", &AudioSource::playOneShotFile);
}
FL_REGISTER_COMPONENT(AudioSource);

AudioDevice& AudioSource::device() const {
    if (!device_) device_ = &world().service<AudioDevice>();
    return *device_;
}

VoiceSettings AudioSource::settings() const { return {unitVolume(volume), rate(pitch), loop, mute}; }

VoiceSettings AudioSource::oneShotSettings(float scale) const {
    return {unitVolume(volume) * (std::isfinite(scale) ? std::max(scale, 0.0f) : 0.0f), rate(pitch), false, mute};
}

void AudioSource::sync() const {
    if (clip.path != clipPath_) {
        if (voice_) device().stop(voice_);
        voice_ = 0;
        paused_ = false;
        clipPath_ = clip.path;
        clip_.reset();
        clipResolved_ = false;
    }
    const VoiceSettings now = settings();
    if (now == sent_) return;
    sent_ = now;
    if (voice_) device().change(voice_, now);
    for (const auto& o : oneShots_) device().change(o.voice, oneShotSettings(o.scale));
}

AudioClipPtr AudioSource::currentClip() const {
    sync();
    if (!clipResolved_) {
        clip_ = world().service<AudioLibrary>().clip(clipPath_, this, "clip");
        clipResolved_ = true;
    }
    return clip_;
}

void AudioSource::play() {
    sync();
    if (voice_) device().stop(voice_);
    voice_ = 0;
    paused_ = false;
    if (clip.empty()) {
        if (!reportedNoClip_) Log::line(describe(*this) + ": Play without a clip plays nothing");
        reportedNoClip_ = true;
        return;
    }
    AudioClipPtr c = currentClip();
    if (!c || !c->loaded) return;
    voice_ = device().start(*this, c, sent_, false);
}

void AudioSource::stop() {
    sync();
    if (voice_) device().stop(voice_);
    voice_ = 0;
    paused_ = false;
}

void AudioSource::pause() {
    sync();
    if (!voice_ || paused_ || !device().isPlaying(voice_)) return;
    device().setPaused(voice_, true);
    paused_ = true;
}

void AudioSource::unPause() {
    sync();
    if (!voice_ || !paused_) return;
    device().setPaused(voice_, false);
    paused_ = false;
}

bool AudioSource::isPlaying() const {
    sync();
    return voice_ && !paused_ && device().isPlaying(voice_);
}

bool AudioSource::isPaused() const {
    sync();
    return voice_ && paused_;
}

double AudioSource::time() const {
    sync();
    return voice_ ? device().time(voice_) : 0.0;
}

double AudioSource::clipLength() const {
    AudioClipPtr c = currentClip();
    return c && c->loaded ? c->duration : 0.0;
}

void AudioSource::playOneShot(const AudioClipPtr& oneShot, float volumeScale) {
    sync();
    if (!oneShot || !oneShot->loaded) return;
    AudioDevice& d = device();
    std::erase_if(oneShots_, [&](const OneShot& o) { return !d.isPlaying(o.voice); });
    if (VoiceId v = d.start(*this, oneShot, oneShotSettings(volumeScale), true)) oneShots_.push_back({v, volumeScale});
}

void AudioSource::playOneShot(const AssetPath& oneShot, float volumeScale) {
    playOneShot(world().service<AudioLibrary>().clip(oneShot.path, this, "PlayOneShot"), volumeScale);
}

void AudioSource::playOneShotFile(const std::string& clipPath) { playOneShot(AssetPath{clipPath}, 1.0f); }

int AudioSource::oneShotsPlaying() const {
    if (!device_) return 0;
    int n = 0;
    for (const auto& o : oneShots_)
        if (device_->isPlaying(o.voice)) ++n;
    return n;
}

void AudioSource::awake() {
    if (playOnAwake && enabled() && !clip.empty()) play();
}

void AudioSource::lateUpdate() {
    sync();
    device().frame(world());
}

void AudioSource::onDestroy() {
    if (!device_) return;
    if (voice_) device_->stop(voice_);
    for (const auto& o : oneShots_) device_->stop(o.voice);
    voice_ = 0;
    oneShots_.clear();
}

} // namespace fl
