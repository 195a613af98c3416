#include "level/TimeLinePauser.h"

#include "audio/AudioManager.h"
#include "progression/Progression.h"

namespace {
// The music sits this low under the lesson's dialogue.
constexpr float kLessonMusicVolume = 0.16f;

// "scenes/Training.json: CM vcam1:TimeLinePauser: FIELD: what", so a designer knows where to look.
void reportScene(const TimeLinePauser& pauser, const char* field, const char* what) {
    fl::World& world = pauser.world();
    world.reportError("scenes/" + world.activeScene() + ".json: " + fl::describe(pauser) + ": " + field + ": " + what);
}
} // namespace

void TimeLinePauser::reflect(fl::ClassBuilder<TimeLinePauser>& c) {
    c.field("Dialogs", &TimeLinePauser::Dialogs)
        .field("Paused", &TimeLinePauser::Paused)
        .field("Muted", &TimeLinePauser::Muted)
        .field("audioManager", &TimeLinePauser::audioManager)
        .field("animator", &TimeLinePauser::animator)
        .field("timelineClip", &TimeLinePauser::timelineClip)
        .op("Pause", &TimeLinePauser::Pause)
        .op("UnPause", &TimeLinePauser::UnPause)
        .op("PausePlaySwitch", &TimeLinePauser::PausePlaySwitch);
}
FL_REGISTER_COMPONENT(TimeLinePauser);

void TimeLinePauser::start() {
    audioManager.reset();
    if (fl::GameObject* manager = world().find("AudioManager")) audioManager = manager->getComponent<AudioManager>();
    if (AudioManager* manager = audioManager.get()) {
        if (fl::AudioSource* music = manager->musicSource.get()) music->volume = kLessonMusicVolume;
        fl::Log::value("Setting music volume to: ", kLessonMusicVolume);
    }
    Paused = false;

    director_ = gameObject().getComponent<fl::PlayableDirector>();
    fl::PlayableDirector* d = director_.get();
    if (!d)
        reportScene(*this, "director", "the object carries no PlayableDirector; the lesson cannot be held");
    else if (!d->asset() && d->timeline.empty())
        // A named timeline that would not load was reported by the director already.
        reportScene(*this, "director", "its PlayableDirector has no timeline; the lesson cannot be held");
    if (!Dialogs)
        reportScene(*this, "Dialogs", "no audio source set; the dialogue is not silenced while held");

    muteOutputTracks(true);
    Muted = true;
    // Entering the lesson counts as having seen it, even if the player leaves at once.
    world().prefs().setInt(progression::kTraining, 1);
}

void TimeLinePauser::update() {
    if (Muted) muteOutputTracks(false);
    fl::AudioSource* dialogs = Dialogs.get();
    if (Paused) {
        if (fl::PlayableDirector* d = director_.get()) {
            // Whoever played the director meanwhile is undone: held means held, and nothing fires again.
            if (d->isPlaying()) d->pause();
            d->setTime(time);
        }
        if (dialogs) dialogs->mute = true;
    } else if (dialogs) {
        dialogs->mute = false;
    }
}

void TimeLinePauser::Pause() {
    Paused = true;
    if (fl::PlayableDirector* d = director_.get()) {
        time = d->time();
        d->pause();
    }
}

void TimeLinePauser::UnPause() {
    if (!Paused) return;
    Paused = false;
    if (fl::PlayableDirector* d = director_.get()) {
        d->setTime(time);
        d->play();
    }
}

void TimeLinePauser::PausePlaySwitch() {
    if (Paused) UnPause();
    else Pause();
}

void TimeLinePauser::muteOutputTracks(bool muted) {
    fl::PlayableDirector* d = director_.get();
    if (!d) return;
    for (size_t i = 0; i < d->outputTrackCount(); ++i) d->setTrackMuted(i, muted);
}
