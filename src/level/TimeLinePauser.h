#pragma once
// Sits beside the training timeline's director on "CM vcam1". When the lesson starts it lowers the music
// under the dialogue and marks the training as seen; it offers a pause/play toggle that holds the
// timeline at a fixed time and silences the dialogue while held.
//
// Order on the object: put this component before the director, so a held time is pinned (and a director
// that something else started is paused again) before the director's own per-frame step can move on.

#include "platform/Engine.h"

class AudioManager;

class TimeLinePauser : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<TimeLinePauser>& c);

    // The lesson's spoken dialogue; muted while held.
    fl::Ref<fl::AudioSource> Dialogs;
    // The timeline is held by this component.
    bool Paused = false;
    // Set at start: from then on every frame clears the output tracks' muted marks.
    bool Muted = false;
    // Timeline time (seconds) at which the timeline is held. Not a registered field: the registry has no
    // 64-bit float, and nothing outside this component reads it.
    double time = 0.0;
    // Found on "AudioManager" at start; may stay empty.
    fl::Ref<AudioManager> audioManager;
    // Designer references kept with the scene; nothing here reads them.
    fl::Ref<fl::Animator> animator;
    fl::AssetPath timelineClip;

    // Holds the timeline at its current time.
    void Pause();
    // Resumes from the held time; nothing when not held (a stray call must not rewind the lesson).
    void UnPause();
    // UnPause when held, else Pause.
    void PausePlaySwitch();

    // The director beside this component (nullptr when the scene lacks it).
    fl::PlayableDirector* director() const { return director_.get(); }

protected:
    void start() override;
    void update() override;

private:
    void muteOutputTracks(bool muted);

    fl::Ref<fl::PlayableDirector> director_;
};
