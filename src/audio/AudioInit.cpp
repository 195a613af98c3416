#include "audio/AudioInit.h"

void AudioInit::reflect(fl::ClassBuilder<AudioInit>& /*c*/) {}
FL_REGISTER_COMPONENT(AudioInit);

AudioInit* AudioInit::Instance() { return instance; }

void AudioInit::awake() {
    // One of another world (a test's earlier game) is no rival.
    if (instance && instance != this && &instance->world() == &world()) {
        world().destroy(&gameObject());
        return;
    }
    instance = this;
    world().keepAcrossLoads(&gameObject());
}

void AudioInit::onDestroy() {
    if (instance == this) instance = nullptr;
}
