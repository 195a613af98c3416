#pragma once
// Makes a screen text flash until it is told to stop; then it shows the closing message for good.

#include "platform/Engine.h"
#include "platform/UI.h"

class Blink : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<Blink>& c);

    // Ends the flashing and leaves "Test complete." on screen.
    void stopBlinking();

    bool isBlinking() const { return blinkEnabled; }

protected:
    void start() override;
    void update() override;

private:
    // Visibility changes per second.
    float blinkSpeed = 3.0f;
    bool blinkEnabled = true;
    fl::Ref<fl::Text> stuff;
};
