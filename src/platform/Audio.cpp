/*
 * Loads sound files through a shared cache and turns a source's fields into voices on an audio
 * device. Game code may write those fields at any moment, so operations and queries such as play,
 * pause and isPlaying first call sync, which compares the fields with what was last sent and
 * passes on the difference. The clip's voice and the one-shots are tracked apart, so replacing or
 * stopping the clip leaves the one-shots sounding. The after-frame step syncs once more and then
 * steps the device that the sources share.
 */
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

// Values that are not finite become 0. A NaN let through would never equal itself, so sync would
// see a change on each call and keep sending it to the device.
float unitVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
float rate(float pitch) { return std::isfinite(pitch) ? std::max(pitch, 0.0f) : 0.0f; }

} // namespace

// ---- clips

std::unique_ptr<AudioLibrary> AudioLibrary::makeDefault(World& world) { return std::make_unique<AudioLibrary>(world); }

// Failed reads are cached too, as clips that are not loaded. That is what keeps a bad file to one
// report, which names whichever asker came first.
AudioClipPtr AudioLibrary::clip(const std::string& path, const Component* asker, std::string_view field) {
    if (path.empty()) return nullptr;
    if (auto it = clips_.find(path); it != clips_.end()) return it->second;

    auto made = std::make_shared<AudioClip>();
    made->path = path;
    const std::filesystem::path file = world_.content().asset(path);
    std::string why;
    // Checked before the probe, so a path leading out of the content folder is never handed to it.
    if (!Content::staysInside(path)) {
        why = "not below the content folder";
    } else if (const MediaInfo* info = world_.service<MediaProbe>().get(file, why)) {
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

void AudioDevice::frame(World& world) {
    // The first source to get here in a frame runs the update; the others find the frame number
    // already stored and return.
    if (world.time().frameCount == lastFrame_) return;
    lastFrame_ = world.time().frameCount;
    update(world);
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

// The scale has no upper limit: volume 0.5 with scale 3 gives 1.5. A negative or non-finite scale
// gives silence.
VoiceSettings AudioSource::oneShotSettings(float scale) const {
    return {unitVolume(volume) * (std::isfinite(scale) ? std::max(scale, 0.0f) : 0.0f), rate(pitch), false, mute};
}

void AudioSource::sync() const {
    // The old voice must be stopped before its id is dropped. The new clip is neither read nor
    // started here; that waits for currentClip or play.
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
    // Stored even when no voice exists, because play starts its voice with sent_ right after
    // syncing.
    sent_ = now;
    if (voice_) device().change(voice_, now);
    // Each one-shot is worked out again from its own scale: raising the volume from 0.5 to 0.8
    // takes one of scale 2 from 1.0 to 1.6.
    for (const auto& o : oneShots_) device().change(o.voice, oneShotSettings(o.scale));
}

AudioClipPtr AudioSource::currentClip() const {
    sync();
    // A separate flag, since a null clip_ may also be the answer for an empty path.
    if (!clipResolved_) {
        clip_ = world().service<AudioLibrary>().clip(clipPath_, this, "clip");
        clipResolved_ = true;
    }
    return clip_;
}

void AudioSource::play() {
    sync();
    if (voice_) device().stop(voice_);
    // Cleared before the early returns below, so a missing or unreadable clip does not leave the
    // id of a stopped voice behind.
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
    // A voice that has run to its end keeps its id here, so the device is asked too; otherwise a
    // finished clip could be marked paused.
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
    // Drops finished one-shots before adding another, so the list does not grow with every sound
    // played.
    std::erase_if(oneShots_, [&](const OneShot& o) { return !d.isPlaying(o.voice); });
    if (VoiceId v = d.start(*this, oneShot, oneShotSettings(volumeScale), true)) oneShots_.push_back({v, volumeScale});
}

void AudioSource::playOneShot(const AssetPath& oneShot, float volumeScale) {
    playOneShot(world().service<AudioLibrary>().clip(oneShot.path, this, "PlayOneShot"), volumeScale);
}

void AudioSource::playOneShotFile(const std::string& clipPath) { playOneShot(AssetPath{clipPath}, 1.0f); }

// Reads device_ directly: while it is null this source has started nothing, and counting need not
// fetch the service.
int AudioSource::oneShotsPlaying() const {
    if (!device_) return 0;
    int n = 0;
    for (const auto& o : oneShots_)
        if (device_->isPlaying(o.voice)) ++n;
    return n;
}

void AudioSource::awake() {
    // The empty check keeps a source without a clip from logging play's message at creation.
    if (playOnAwake && enabled() && !clip.empty()) play();
}

void AudioSource::lateUpdate() {
    sync();
    device().frame(world());
}

// One-shots are stopped here as well, unlike in stop. A source that never used the device has
// nothing to end.
void AudioSource::onDestroy() {
    if (!device_) return;
    if (voice_) device_->stop(voice_);
    for (const auto& o : oneShots_) device_->stop(o.voice);
    voice_ = 0;
    oneShots_.clear();
}

} // namespace fl
