#pragma once
// Blends a post-processing volume between two profiles by one number, `Progress` (0: `InitialState`,
// 1: `TargetState`), set from outside: an animator's field track or the designer.
//
// At start the two profiles must hold the same effects in the same order; the volume then gets a
// profile of its own with those effects, and every parameter is bound once to its interpolation between
// the two states, carrying the starting state's override flag. After every frame's per-frame pass all
// bindings are evaluated at `Progress` (after the pass, so an animator's write of this frame is seen
// whatever the creation order). Nothing is looked up or allocated per frame.

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Engine.h"

class PostProcessProfileAnimation : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<PostProcessProfileAnimation>& c);

    // One parameter of the volume's own profile, blended between (from, to) at t.
    using InterpolationMethod = std::function<void(const fl::Parameter& from, const fl::Parameter& to, float t)>;

    // The volume to animate.
    fl::Ref<fl::PostProcessVolume> Target;
    // Blend position, 0 the starting state to 1 the ending state.
    float Progress = 0.0f;
    // The starting and ending profiles (content/postprocess/...).
    fl::AssetPath InitialState;
    fl::AssetPath TargetState;
    // When the bindings were built (wall clock); stays empty (the epoch) when start-up failed.
    std::chrono::system_clock::time_point _started{};
    // One entry per parameter of the volume's profile: its binding and the (from, to) parameters.
    std::vector<std::pair<InterpolationMethod, std::pair<const fl::Parameter*, const fl::Parameter*>>> Params;

    // The error raised when the two states hold different effects or the same ones in another order.
    static constexpr const char* kMismatchError = "Effects of starting and ending states dont match!";

protected:
    void start() override;
    void lateUpdate() override;

private:
    // Disables the component after start-up failed.
    void fail(const std::string& message);

    // Held so the (from, to) parameters and the written profile outlive any change of the volume.
    std::shared_ptr<const fl::PostProcessProfile> initial_;
    std::shared_ptr<const fl::PostProcessProfile> target_;
    std::shared_ptr<fl::PostProcessProfile> own_;
    // Effect on/off switches are not parameters here; they step like switches do, at 0.5.
    struct Switch {
        fl::EffectSettings* dest;
        bool from;
        bool to;
    };
    std::vector<Switch> switches_;
};
