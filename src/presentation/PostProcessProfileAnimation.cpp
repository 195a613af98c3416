/*
 * Start-up loads both profiles, checks that they match, and only then replaces the volume's
 * profile with a fresh one, so a failed start leaves the volume as it was. It then flattens the
 * effects into two lists: bindings for parameters and switches for the on/off flags. The late
 * per-frame pass only walks these lists with the current blend position. A null `own_` means
 * start-up did not get through, and that pass then does nothing.
 */
#include "presentation/PostProcessProfileAnimation.h"

#include <typeindex>

void PostProcessProfileAnimation::reflect(fl::ClassBuilder<PostProcessProfileAnimation>& c) {
    c.field("Target", &PostProcessProfileAnimation::Target)
        .field("Progress", &PostProcessProfileAnimation::Progress)
        .field("InitialState", &PostProcessProfileAnimation::InitialState)
        .field("TargetState", &PostProcessProfileAnimation::TargetState);
}
FL_REGISTER_COMPONENT(PostProcessProfileAnimation);

void PostProcessProfileAnimation::fail(const std::string& message) {
    setEnabled(false);
    world().reportError(message);
}

void PostProcessProfileAnimation::start() {
    fl::PostProcessVolume* volume = Target.get();
    if (!volume) return fail(fl::describe(*this) + ": Target: no post-processing volume to animate");
    auto& library = world().service<fl::PostProcessLibrary>();
    // Reports its own failure and disables the component, so a caller that gets nullptr only has
    // to return.
    const auto loadState = [&](const char* field, const fl::AssetPath& path) -> std::shared_ptr<const fl::PostProcessProfile> {
        if (path.empty()) {
            fail(fmt::format("{}: {}: no profile given", fl::describe(*this), field));
            return nullptr;
        }
        std::string error;
        auto profile = library.load(path.path, error);
        if (!profile) fail(fmt::format("{}: {}: {}", fl::describe(*this), field, error));
        return profile;
    };
    auto initial = loadState("InitialState", InitialState);
    if (!initial) return;
    auto ending = loadState("TargetState", TargetState);
    if (!ending) return;

    // Comparing the sizes first keeps `settings(i)` within both profiles. Effects A, B against B,
    // A already fail at i = 0.
    bool same = initial->size() == ending->size();
    for (size_t i = 0; same && i < initial->size(); ++i)
        same = initial->settings(i).type() == ending->settings(i).type();
    if (!same) {
        // The message is the game's own; which files clash goes to the log beside it.
        fl::Log::line(fmt::format("{}: {} and {}", fl::describe(*this), InitialState.path, TargetState.path));
        return fail(kMismatchError);
    }

    // These members keep the loaded profiles alive; `Params` holds bare pointers into them.
    initial_ = std::move(initial);
    target_ = std::move(ending);
    own_ = std::make_shared<fl::PostProcessProfile>();
    // The new profile gets its full set of effects before the loop below takes addresses inside
    // it.
    for (size_t i = 0; i < initial_->size(); ++i) own_->addSettings(initial_->settings(i).typeName());
    volume->setProfile(own_);

    Params.clear();
    switches_.clear();
    for (size_t i = 0; i < initial_->size(); ++i) {
        const fl::EffectSettings& a = initial_->settings(i);
        const fl::EffectSettings& b = target_->settings(i);
        fl::EffectSettings& dest = own_->settings(i);
        switches_.push_back({&dest, a.active, b.active});
        for (size_t p = 0; p < a.parameterCount(); ++p) {
            fl::Parameter& param = dest.parameter(p);
            // Copied once here; the ending state's override flag is not consulted.
            param.overrideState = a.parameter(p).overrideState;
            // One pointer captured: fits std::function's inline buffer, so a call never allocates.
            Params.emplace_back([&param](const fl::Parameter& from, const fl::Parameter& to, float t) { param.interp(from, to, t); },
                                std::make_pair(&a.parameter(p), &b.parameter(p)));
        }
    }
    _started = std::chrono::system_clock::now();
}

void PostProcessProfileAnimation::lateUpdate() {
    if (!own_) return;
    // `Progress` is passed on as it stands, without clamping.
    for (auto& [bind, ends] : Params) bind(*ends.first, *ends.second, Progress);
    for (Switch& s : switches_) s.dest->active = fl::detail::blend(s.from, s.to, Progress);
}
