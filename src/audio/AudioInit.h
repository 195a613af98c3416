#pragma once
// A second single-instance companion of the audio manager: the first one created survives every scene
// change, and any later one destroys its own object at creation. It holds nothing else.

#include "platform/Engine.h"

class AudioInit : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<AudioInit>& c);

    // The surviving AudioInit, or nullptr.
    static AudioInit* Instance();

protected:
    void awake() override;
    void onDestroy() override;

private:
    static inline AudioInit* instance = nullptr;
};
