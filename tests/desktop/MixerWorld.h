#pragma once
// A world whose audio is the desktop mixer (SDL's dummy driver), with the game's sounds copied into its
// content folder and clip lengths read as the desktop backend reads them.

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/sdl/FfmpegMediaProbe.h"
#include "platform/sdl/MixerAudioDevice.h"
#include "support/TestContent.h"

namespace fltest {

// Installs the mixer and the probe into `world`; `mixer` is left pointing at the mixer.
inline ::testing::AssertionResult installMixer(fl::World& world, const TempContent& content, fl::MixerAudioDevice*& mixer) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    content.copyGame({"audio"});
    std::string error;
    auto device = fl::MixerAudioDevice::create(world, error);
    if (!device) return ::testing::AssertionFailure() << error;
    mixer = device.get();
    world.setService<fl::AudioDevice>(std::move(device));
    world.setService<fl::MediaProbe>(std::make_unique<fl::FfmpegMediaProbe>());
    return ::testing::AssertionSuccess();
}

} // namespace fltest
