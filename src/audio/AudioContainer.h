#pragma once
// A designer's list of audio clips kept with a scene object; nothing in the game reads it.

#include <string>
#include <vector>

#include "platform/Engine.h"

class AudioContainer : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<AudioContainer>& c);

    // Clip paths below the content folder ("audio/beep.ogg").
    std::vector<std::string> sounds;
};
