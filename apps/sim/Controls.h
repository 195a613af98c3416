#pragma once
// Finding the sliders a play script moves, as a player would find them on screen. (Buttons are found by
// the UI itself, fl::UIEvents::buttonPoint: keyboard shortcuts press them too.)

#include <optional>
#include <string_view>

#include "platform/Engine.h"

namespace sim {

// The topmost active, interactable slider below an enabled canvas bound to `operation`; nullptr if none.
fl::Slider* findSlider(fl::World& world, std::string_view operation);
// The point on that slider (pixels, origin bottom left) that selects `value`, if a press there reaches
// the slider; nullopt otherwise.
std::optional<fl::Vec2> sliderPoint(fl::World& world, std::string_view operation, float value);

} // namespace sim
