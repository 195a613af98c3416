/*
 * Turns clip JSON into shared keyframe data and plays it on an object and its descendants. The
 * library reads a path once and caches the result, even a failed one. An animator turns its clip
 * paths into states on first need, with track targets looked up at that point. Triggers only leave
 * a pending index, which the next update enters, while playing by name enters at once. Entering
 * resets the time and writes the first pose; later updates advance the time and write the sampled
 * values. Current state, pending index, time and flags are shared by all these steps.
 */
#include "platform/Animator.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/GameObject.h"
#include "platform/JsonSupport.h"
#include "platform/Log.h"

namespace fl {

using json = nlohmann::json;

namespace {



// stateName returns a reference, so its answer before any state is entered has to be an object
// that outlives the call.
const std::string kNoState;

// Reads a list of [time, value] keys; `value` reads one key's value and says what it expected if it fails.
template <typename Key, typename ReadValue>
void readKeys(const json& j, const std::string& field, std::vector<Key>& out, float& lastTime,
              std::vector<std::string>& problems, const char* expected, ReadValue value) {
    if (!j.is_array()) {
        problems.push_back(fmt::format("{}: expected a list of [time, {}] keys, got {}", field, expected, jsonsupport::kindOfAnyNumber(j)));
        return;
    }
    // Holds the time of the last accepted key; a rejected one does not move it. With times 0, 0.5,
    // 0.2, 0.4 both 0.2 and 0.4 are reported, as each is compared with 0.5. Equal times pass,
    // which lets a track jump from one value to another.
    float previous = 0.0f;
    for (size_t i = 0; i < j.size(); ++i) {
        const json& k = j[i];
        const std::string where = fmt::format("{}[{}]", field, i);
        Key key;
        // The order of the tests matters: the shape is checked before k[0] and k[1] are touched,
        // and value() both checks the second element and stores it in the key.
        if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !value(k[1], key.value)) {
            problems.push_back(fmt::format("{}: expected [time, {}], got {}", where, expected, k.dump()));
            continue;
        }
        key.time = k[0].get<float>();
        if (key.time < 0.0f || key.time < previous) {
            problems.push_back(fmt::format("{}: key time {} is negative or before the key ahead of it", where, key.time));
            continue;
        }
        previous = key.time;
        // lastTime is shared by every key list of the clip, so it ends as the latest key time over
        // all tracks; parse uses it as the default duration.
        lastTime = std::max(lastTime, key.time);
        out.push_back(key);
    }
}

// On failure `out` may already hold the first numbers; readKeys then drops the whole key, so a
// half-read vector is never stored.
bool readVec3(const json& j, Vec3& out) {
    if (!j.is_array() || j.size() != 3) return false;
    for (glm::length_t i = 0; i < 3; ++i) {
        if (!j[static_cast<size_t>(i)].is_number()) return false;
        out[i] = j[static_cast<size_t>(i)].get<float>();
    }
    return true;
}

bool readFloat(const json& j, float& out) {
    if (!j.is_number()) return false;
    out = j.get<float>();
    return true;
}

bool readBool(const json& j, bool& out) {
    if (!j.is_boolean()) return false;
    out = j.get<bool>();
    return true;
}

} // namespace

Vec3 sampleKeys(const std::vector<VectorKey>& keys, float time) {
    if (keys.empty()) return Vec3(0.0f);
    // From here on time lies past the first key, so the loop can start at the second and always
    // has a key before it.
    if (time <= keys.front().time) return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        const VectorKey& b = keys[i];
        if (time < b.time) {
            const VectorKey& a = keys[i - 1];
            const float span = b.time - a.time;
            // The earlier keys were passed, so a.time <= time < b.time and the ratio runs from 0
            // up to, but not including, 1. For keys at 0 and 0.15 with y from 0 to -0.01, time
            // 0.075 gives 0.5 and y = -0.005. Where two later keys share a time, the second one
            // counts from that time on.
            return span > 0.0f ? glm::mix(a.value, b.value, (time - a.time) / span) : b.value;
        }
    }
    return keys.back().value;
}

float sampleKeys(const std::vector<FloatKey>& keys, float time) {
    if (keys.empty()) return 0.0f;
    if (time <= keys.front().time) return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        const FloatKey& b = keys[i];
        if (time < b.time) {
            const FloatKey& a = keys[i - 1];
            const float span = b.time - a.time;
            return span > 0.0f ? a.value + (b.value - a.value) * ((time - a.time) / span) : b.value;
        }
    }
    return keys.back().value;
}

// Steps from key to key instead of blending. The early exit relies on keys in time order; of
// several keys at the same time the last one wins.
bool sampleKeys(const std::vector<ActiveKey>& keys, float time, bool before) {
    bool value = before;
    for (const ActiveKey& k : keys) {
        if (k.time > time) break;
        value = k.value;
    }
    return value;
}

// ---------------------------------------------------------------- library

std::unique_ptr<AnimationLibrary> AnimationLibrary::makeDefault(World& world) {
    return std::make_unique<AnimationLibrary>(world);
}

size_t AnimationLibrary::dropUnused() {
    // A count of 1 means that only the cache holds the clip. Animators keep their clips in their
    // states, so a clip in use survives. The test for a null entry comes first, since failed reads
    // are stored as null and have to stay.
    return std::erase_if(cache_, [](const auto& e) { return e.second && e.second.use_count() <= 1; });
}

std::shared_ptr<const AnimationClip> AnimationLibrary::get(const std::string& path, std::string_view user) {
    if (path.empty()) return nullptr;
    // A hit may be a stored nullptr, which is what keeps a broken file from being read and
    // reported again. The report therefore names only the first user who asked.
    if (auto it = cache_.find(path); it != cache_.end()) return it->second;

    const std::string file = world_.content().asset(path).string();
    std::vector<std::string> errors;
    std::shared_ptr<AnimationClip> clip;
    std::string text;
    if (jsonsupport::readAssetText(path, file, "clip", "animation clip not found", text, errors))
        clip = parse(text, file, errors);
    if (clip) {
        // Keeps the asset path, not the resolved file name given to parse; addState resolves it
        // again for its own messages.
        clip->file = path;
        // "animations/button_press.json" without a name becomes the state "button_press".
        if (clip->name.empty()) clip->name = std::filesystem::path(path).stem().string();
    } else {
        // All problems go out as one report, one per line, and each line names the user so that it
        // can be read alone.
        std::string message;
        for (auto& e : errors) {
            if (!message.empty()) message += '\n';
            message += e;
            if (!user.empty()) message += fmt::format(" (clip of {})", user);
        }
        world_.reportError(message);
    }
    // Stores a null clip too, so a failure is remembered under the same path.
    return cache_.emplace(path, std::move(clip)).first->second;
}

// Collects every problem instead of stopping at the first, so an author sees them all in one go. A
// single problem still rejects the whole clip; no partly read clip is returned.
std::shared_ptr<AnimationClip> AnimationLibrary::parse(const std::string& text, const std::string& file,
                                                       std::vector<std::string>& errors) {
    json j;
    jsonsupport::FileError error;
    if (!jsonsupport::parseObject(text, file, "an animation clip object", j, error)) {
        errors.push_back(error.text());
        return nullptr;
    }

    std::vector<std::string> problems;
    auto clip = std::make_shared<AnimationClip>();
    float lastKey = 0.0f;
    bool hasDuration = false;
    for (auto& [key, value] : j.items()) {
        if (key == "name" || key == "trigger") {
            if (!value.is_string()) {
                problems.push_back(fmt::format("{}: expected a string, got {}", key, jsonsupport::kindOfAnyNumber(value)));
                continue;
            }
            (key == "name" ? clip->name : clip->trigger) = value.get<std::string>();
        } else if (key == "duration") {
            if (!value.is_number() || value.get<float>() < 0.0f) {
                problems.push_back(fmt::format("duration: expected seconds (0 or more), got {}",
                                               value.is_number() ? value.dump() : jsonsupport::kindOfAnyNumber(value)));
                continue;
            }
            clip->duration = value.get<float>();
            hasDuration = true;
        } else if (key == "loop") {
            if (!value.is_boolean()) {
                problems.push_back(fmt::format("loop: expected true or false, got {}", jsonsupport::kindOfAnyNumber(value)));
                continue;
            }
            clip->loop = value.get<bool>();
        } else if (key == "tracks") {
            if (!value.is_array()) {
                problems.push_back(fmt::format("tracks: expected a list of tracks, got {}", jsonsupport::kindOfAnyNumber(value)));
                continue;
            }
            for (size_t t = 0; t < value.size(); ++t) {
                const json& tj = value[t];
                const std::string where = fmt::format("tracks[{}]", t);
                if (!tj.is_object()) {
                    problems.push_back(fmt::format("{}: expected a track object, got {}", where, jsonsupport::kindOfAnyNumber(tj)));
                    continue;
                }
                AnimationTrack track;
                // Remembers the count so the pairing check below can tell whether this track has
                // already been reported.
                const size_t problemsBefore = problems.size();
                for (auto& [tkey, tvalue] : tj.items()) {
                    const std::string field = where + "." + tkey;
                    if (tkey == "path") {
                        if (!tvalue.is_string()) problems.push_back(fmt::format("{}: expected a string, got {}", field, jsonsupport::kindOfAnyNumber(tvalue)));
                        else track.path = tvalue.get<std::string>();
                    } else if (tkey == "position" || tkey == "rotation" || tkey == "scale") {
                        auto& keys = tkey == "position" ? track.position : tkey == "rotation" ? track.rotation : track.scale;
                        readKeys(tvalue, field, keys, lastKey, problems, "[x, y, z]", readVec3);
                    } else if (tkey == "active") {
                        readKeys(tvalue, field, track.active, lastKey, problems, "true or false", readBool);
                    } else if (tkey == "field") {
                        // Only the form is checked here. Whether the class and the field exist
                        // depends on the target object, which addState looks at.
                        if (!tvalue.is_string() || tvalue.get<std::string>().find('.') == std::string::npos)
                            problems.push_back(fmt::format("{}: expected \"Class.field\", got {}", field, tvalue.dump()));
                        else track.field = tvalue.get<std::string>();
                    } else if (tkey == "values") {
                        readKeys(tvalue, field, track.values, lastKey, problems, "number", readFloat);
                    } else {
                        problems.push_back(fmt::format("{}: unknown key of a track (expected path, position, rotation, scale, active, field, values)", field));
                    }
                }
                // Only for an otherwise sound track, so one broken key is not reported twice.
                if (problems.size() == problemsBefore && track.field.empty() != track.values.empty())
                    problems.push_back(fmt::format("{}: field and values go together", where));
                // A broken track is added as well; that has no effect, because the recorded
                // problem makes the function return nullptr.
                clip->tracks.push_back(std::move(track));
            }
        } else {
            problems.push_back(fmt::format("{}: unknown key of a clip (expected name, duration, loop, trigger, tracks)", key));
        }
    }
    // Decided after the loop, so the order of "duration" and "tracks" in the file does not matter.
    // A written duration wins even if it is shorter than the keys: with duration 1 and keys at 0
    // and 2, a one-shot clip ends halfway between them.
    if (!hasDuration) clip->duration = lastKey;
    for (auto& p : problems) errors.push_back(file + ": " + p);
    return problems.empty() ? clip : nullptr;
}

// ---------------------------------------------------------------- animator

void Animator::reflect(ClassBuilder<Animator>& c) {
    c.field("defaultClip", &Animator::defaultClip)
        .field("clips", &Animator::clips)
        .field("speed", &Animator::speed)
        .op("SetTrigger", &Animator::setTrigger)
        .op("ResetTrigger", &Animator::resetTrigger)
        .op("Play", &Animator::play);
}
FL_REGISTER_COMPONENT(Animator);

void Animator::addState(const std::string& path) {
    auto clip = world().service<AnimationLibrary>().get(path, describe(*this));
    if (!clip) return;
    // A clip listed both as the default and in `clips` gets one state. Comparing pointers is
    // enough, because the library returns the same object for the same path.
    for (auto& s : states_)
        if (s.clip == clip) return;
    State state;
    state.clip = clip;
    // Targets are found once here, so a step never searches by name.
    for (size_t i = 0; i < clip->tracks.size(); ++i) {
        const std::string& p = clip->tracks[i].path;
        GameObject* target = p.empty() ? &gameObject() : gameObject().findPath(p);
        if (!target)
            world().reportError(fmt::format("{}: tracks[{}].path: no object \"{}\" below \"{}\" ({})",
                                            world().content().asset(clip->file).string(), i, p,
                                            gameObject().path(), describe(*this)));
        // All three lists grow by one for each track, before any `continue`, because apply uses
        // the track's index in each of them. A track without a target or field keeps empty
        // entries, and the clip's other tracks still play.
        state.targets.emplace_back(target);
        state.fieldTargets.emplace_back();
        state.fields.push_back(nullptr);
        const std::string& field = clip->tracks[i].field;
        if (field.empty() || !target) continue;
        // Splits at the first dot: "PostProcessProfileAnimation.Progress" gives that class and the
        // field "Progress".
        const size_t dot = field.find('.');
        const std::string className = field.substr(0, dot);
        Component* component = componentOfClass(target, className);
        const FieldInfo* info = component ? component->componentClass().field(field.substr(dot + 1)) : nullptr;
        // apply writes a float through this field without a further check, so any other field type
        // is turned away here.
        if (!component || !info || info->type != FieldType::Float) {
            world().reportError(fmt::format("{}: tracks[{}].field: \"{}\" {} on \"{}\" ({})",
                                            world().content().asset(clip->file).string(), i, field,
                                            !component ? "has no component of that class" : "is not a float field of it",
                                            target->path(), describe(*this)));
            continue;
        }
        state.fieldTargets.back() = AnyRef(component);
        state.fields.back() = info;
    }
    states_.push_back(std::move(state));
}

// Called from start, update, setTrigger and play, so another component may trigger or play a clip
// before this one has started. The flag is set first, so a call that comes back in during loading
// does not load twice.
void Animator::ensureLoaded() {
    if (loaded_) return;
    loaded_ = true;
    addState(defaultClip.path);
    // Taken before the further clips are added; afterwards states_[0] could be one of those, and
    // it would start without being asked for.
    const bool hasDefault = !states_.empty();
    for (const auto& path : clips) addState(path);
    if (hasDefault && current_ < 0) enter(0);
}

void Animator::start() { ensureLoaded(); }

void Animator::setTrigger(const std::string& name) {
    ensureLoaded();
    for (size_t i = 0; i < states_.size(); ++i)
        if (!states_[i].clip->trigger.empty() && states_[i].clip->trigger == name) {
            // Only the index is noted, so a second trigger set before the next step replaces the
            // first. If two clips share a trigger, the earlier state wins.
            pending_ = static_cast<int>(i);
            return;
        }
}

void Animator::resetTrigger(const std::string& name) {
    // A pending index exists only after loading, so no ensureLoaded is needed. If another trigger
    // has taken its place meanwhile, that one stays.
    if (pending_ >= 0 && states_[static_cast<size_t>(pending_)].clip->trigger == name) pending_ = -1;
}

void Animator::play(const std::string& state) {
    ensureLoaded();
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].clip->name == state) {
            // Leaves a pending trigger in place, so the next step still switches to that trigger's
            // clip.
            enter(static_cast<int>(i));
            return;
        }
}

const std::string& Animator::stateName() const { return current_ >= 0 ? currentClip()->name : kNoState; }

float Animator::normalizedTime() const {
    const AnimationClip* clip = currentClip();
    if (!clip) return 0.0f;
    // A clip of zero length counts as finished, which also avoids a division by zero.
    return clip->duration > 0.0f ? time_ / clip->duration : 1.0f;
}

void Animator::enter(int state) {
    current_ = state;
    time_ = 0.0f;
    fresh_ = true;
    const AnimationClip& clip = *states_[static_cast<size_t>(state)].clip;
    // A one-shot clip of zero length has its pose written below but never counts as playing; a
    // looping one does.
    playing_ = clip.loop || clip.duration > 0.0f;
    apply();
}

void Animator::update() {
    ensureLoaded();
    // The index is cleared before enter runs, so a trigger set while the new pose is applied is
    // kept for the next step.
    if (pending_ >= 0) enter(std::exchange(pending_, -1));
    // A clip shows its first pose for one step before it advances.
    if (std::exchange(fresh_, false)) return;
    if (!playing_ || current_ < 0) return;
    const AnimationClip& clip = *states_[static_cast<size_t>(current_)].clip;
    time_ += world().time().deltaTime * speed;
    if (clip.loop) {
        // With a duration of 0.3, a time of 0.35 wraps to 0.05. At negative speed fmod keeps the
        // sign, so -0.05 is lifted to 0.25 below. A zero duration skips fmod, which would give
        // NaN.
        time_ = clip.duration > 0.0f ? std::fmod(time_, clip.duration) : 0.0f;
        if (time_ < 0.0f) time_ += clip.duration;
    } else if (time_ >= clip.duration) {
        // Clamped so that the apply below writes the exact end pose; from the next step on the
        // update returns early and leaves the objects alone.
        time_ = clip.duration;
        playing_ = false;
    } else if (time_ < 0.0f) {
        time_ = 0.0f;
    }
    apply();
}

// Needs a current state: enter sets it first, and update returns before this call when there is
// none.
void Animator::apply() {
    const State& state = states_[static_cast<size_t>(current_)];
    for (size_t i = 0; i < state.targets.size(); ++i) {
        GameObject* target = state.targets[i].get();
        if (!target) continue;
        const AnimationTrack& track = state.clip->tracks[i];
        Transform& t = target->transform();
        // Parts without keys are left as they are. Sampling an empty list would give zero, which
        // would move the object to its parent's origin or shrink it to nothing.
        if (!track.position.empty()) t.setLocalPosition(sampleKeys(track.position, time_));
        if (!track.rotation.empty()) t.setLocalEulerAngles(sampleKeys(track.rotation, time_));
        if (!track.scale.empty()) t.setLocalScale(sampleKeys(track.scale, time_));
        // Before the first key the object keeps its present state. In a looping clip that is the
        // state left by the end of the previous pass, unless something else changed it.
        if (!track.active.empty()) target->setActive(sampleKeys(track.active, time_, target->activeSelf()));
        if (const FieldInfo* field = state.fields[i])
            if (Component* c = state.fieldTargets[i].get()) field->set(*c, Value(sampleKeys(track.values, time_)));
    }
}

} // namespace fl
