#pragma once
// What the multimeter and jammer panels share: finding the bomb rig their drags must keep still.

#include <string_view>

#include "platform/Engine.h"

class BombRig;

namespace tools {

// The object that carries the rig a tool panel protects: "LevelRig", else `fallbackName`, else the rig
// the in-level menu on "LevelMenu" controls. Empty when there is none.
fl::ObjectRef findRigObject(fl::World& world, std::string_view fallbackName);

// The rig on `object`, or empty.
fl::Ref<BombRig> rigOn(const fl::ObjectRef& object);

} // namespace tools
