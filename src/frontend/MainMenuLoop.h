#pragma once
// Plays one clip after another on the audio source of its own object: the source's own clip once, then
// `otherClip` looping for good.

#include "platform/Engine.h"

class MainMenuLoop : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<MainMenuLoop>& c);

    // Looped once the source's first clip has ended.
    fl::AssetPath otherClip;
    // The source of this object, taken when it starts.
    fl::Ref<fl::AudioSource> audioSource;

protected:
    void start() override;
    void update() override;
};
