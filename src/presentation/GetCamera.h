#pragma once
// Puts the video of this object onto the main camera, and switches the player off while the
// application is in the background.

#include "platform/Engine.h"

class GetCamera : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<GetCamera>& c);

    // The video player of this object, taken when the component starts.
    fl::Ref<fl::VideoPlayer> vp;

protected:
    void start() override;
    void onApplicationFocus(bool focused) override;
};
