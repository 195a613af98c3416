#pragma once
// The "Congratulations" scene: the closing video plays once, then the looping video takes over with the
// menu shown on top. Two states, switched once by the closing video's end event.

#include "platform/Engine.h"

class CongratsVideo : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<CongratsVideo>& c);

    // Carries the closing video.
    fl::ObjectRef startVideoObj;
    // Carries the video that loops afterwards (looping is a setting of its player).
    fl::ObjectRef loopVideoObj;
    // Shown over the looping video.
    fl::ObjectRef menu;
    // Taken from `startVideoObj` and `loopVideoObj` when the component is created.
    fl::Ref<fl::VideoPlayer> startVideo;
    fl::Ref<fl::VideoPlayer> loopVideo;

protected:
    // Takes both players and readies them; the loop waits for its first picture before it runs.
    void awake() override;
    // Plays the closing video.
    void start() override;

private:
    // The closing video's end handler: closing video off, loop and menu on.
    void changePlayers(fl::VideoPlayer& player);
    void switchToLoop();
    // The player on `object`, or empty with the missing piece reported under `field`.
    fl::VideoPlayer* playerOf(const fl::ObjectRef& object, const char* field);

    bool switched_ = false;
};
