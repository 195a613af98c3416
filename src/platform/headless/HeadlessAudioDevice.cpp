/*
 * Plays no sound: it works out from the world's real-time clock where each voice would be. A voice
 * stores a position and the moment it was true, and position() adds the time since then multiplied
 * by the pitch. Pausing or changing settings therefore goes through rebase() first, so that time
 * already played keeps its old pitch. Queries treat a finished voice as gone even before its slot
 * is freed by rebase(), update() or reuse in start(). Successful starts are also logged in plays_.
 */
#include "platform/headless/HeadlessAudioDevice.h"

#include <algorithm>
#include <cmath>

#include "platform/GameObject.h"

namespace fl {
namespace {

// As the sources hand it over: a pitch of 0 or below (or not a number) holds the voice where it is.
float rate(float pitch) { return std::isfinite(pitch) ? std::max(pitch, 0.0f) : 0.0f; }

} // namespace

double HeadlessAudioDevice::now() const { return world_.time().realtimeSinceStartup; }

// The result is not wrapped for looping voices. From position 2.0, two seconds at pitch 1.5 give
// 5.0: a 4-second clip has ended, or, if it loops, time() reports 1.0. The voice must have a clip.
double HeadlessAudioDevice::position(const Voice& v, bool& ended) const {
    const double p = v.position + (v.paused ? 0.0 : (now() - v.since) * static_cast<double>(rate(v.settings.pitch)));
    ended = !v.settings.loop && p >= v.clip->duration;
    return p;
}

// The low half of an id is the slot and the high half a generation, so generation 3 in slot 2 is
// 0x300000002. An old id fails the comparison once its slot is freed or reused.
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
    // Callers must check the id after rebase(), because the voice may have been cleared here.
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
    // Returns 0, the id that no voice has, and logs nothing. A positive duration is also needed as
    // the divisor for looping.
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
    // Generation 0 is skipped when the counter wraps, since with slot 0 it would form the id 0.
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
    // When resuming, this moves `since` to now, so the time spent paused is not counted as played.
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

// `since` is an index into the log, not a time; an empty path counts plays of every clip.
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

// Unlike isPlaying(), this still returns a paused voice.
const HeadlessAudioDevice::Voice* HeadlessAudioDevice::voice(VoiceId id) const {
    const Voice* v = find(id);
    if (!v) return nullptr;
    bool ended = false;
    position(*v, ended);
    return ended ? nullptr : v;
}

} // namespace fl
