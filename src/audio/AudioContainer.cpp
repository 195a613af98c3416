/*
 * Exposes the clip list to reflection and registers the component.
 */
#include "audio/AudioContainer.h"

void AudioContainer::reflect(fl::ClassBuilder<AudioContainer>& c) { c.field("sounds", &AudioContainer::sounds); }
FL_REGISTER_COMPONENT(AudioContainer);
