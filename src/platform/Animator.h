#pragma once
// Animators: small keyframed clips (transforms and activation of the object and its descendants) played
// as states, switched by named triggers. Clips are assets below the content folder, read once per world
// and shared (AnimationLibrary).
//
// A clip file (content/animations/button_press.json):
//
//     { "name": "Press", "duration": 0.3, "loop": false, "trigger": "Active",
//       "tracks": [
//         { "path": "Cap", "position": [[0, [0, 0, 0]], [0.15, [0, -0.01, 0]], [0.3, [0, 0, 0]]] },
//         { "path": "Cap/Glow", "active": [[0, true], [0.3, false]] } ] }
//
// name: the state's name (default: the file name without its extension); duration: seconds (default: the
// last key's time); loop: repeat from the start; trigger: the trigger that plays the clip (optional).
// A track animates the object at `path` below the animator's object ("" or left out: the object itself):
// position, rotation (Euler degrees, z then x then y) and scale keys are local values at times in seconds,
// interpolated linearly and held before the first and after the last key; active keys switch the object
// on or off at their time. Keys are listed in time order.
//
// A track may also drive a float designer field of a component on its object, linearly between keys:
//
//         { "path": "Volume", "field": "PostProcessProfileAnimation.Progress", "values": [[0, 0], [2, 1]] }

#include <memory>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/World.h"

namespace fl {

struct VectorKey {
    float time = 0.0f;  // seconds into the clip
    Vec3 value{0.0f};
};

struct ActiveKey {
    float time = 0.0f;  // seconds into the clip
    bool value = true;
};

struct FloatKey {
    float time = 0.0f;  // seconds into the clip
    float value = 0.0f;
};

struct AnimationTrack {
    // The animated object: a path of child names from the animator's object, "" for the object itself.
    std::string path;
    std::vector<VectorKey> position;  // local position
    std::vector<VectorKey> rotation;  // local Euler angles, degrees
    std::vector<VectorKey> scale;     // local scale
    std::vector<ActiveKey> active;
    // A float field written by `values`: "Class.field" of the first component of that class on the object.
    std::string field;
    std::vector<FloatKey> values;
};

struct AnimationClip {
    std::string name;     // the state's name
    std::string file;     // the asset path it was read from
    float duration = 0.0f;
    bool loop = false;
    std::string trigger;  // empty: played only as the default clip or by name
    std::vector<AnimationTrack> tracks;
};

// The value at `time` (seconds): linear between keys, held before the first and after the last key;
// zero without keys.
Vec3 sampleKeys(const std::vector<VectorKey>& keys, float time);
// The same for float keys.
float sampleKeys(const std::vector<FloatKey>& keys, float time);
// The value of the last key at or before `time` (seconds); `before` when there is none.
bool sampleKeys(const std::vector<ActiveKey>& keys, float time, bool before);

// The clip files of a world, read on first use and shared (`world.service<AnimationLibrary>()`).
class AnimationLibrary : public Service, public ResourceCache {
public:
    static std::unique_ptr<AnimationLibrary> makeDefault(World& world);
    explicit AnimationLibrary(World& world) : world_(world) {}

    // The clip of asset `path`; nullptr for an empty path, or for a missing or broken file, which is
    // reported once (file, field, what is wrong, and `user`, who asked).
    std::shared_ptr<const AnimationClip> get(const std::string& path, std::string_view user = {});

    // Reads clip JSON `text` (`file` names it in errors). nullptr, with one line per problem in `errors`,
    // when it is broken.
    static std::shared_ptr<AnimationClip> parse(const std::string& text, const std::string& file,
                                                std::vector<std::string>& errors);
    // Forgets the clips nobody else holds (read again when next asked for); broken files stay remembered
    // so they are not reported again. Returns how many were dropped.
    size_t dropUnused() override;

private:
    World& world_;
    std::map<std::string, std::shared_ptr<const AnimationClip>, std::less<>> cache_;
};

class Animator : public Component {
public:
    static void reflect(ClassBuilder<Animator>& c);

    // The clip played from the first frame on (optional).
    AssetPath defaultClip;
    // Further clip asset paths; a clip that names a trigger is played when that trigger is set.
    std::vector<std::string> clips;
    // Playback rate; 1 is the clips' own pace.
    float speed = 1.0f;

    // Plays the clip whose trigger is `name` from its start, at the animator's next step (which shows the
    // clip's first pose; later steps advance it); a name no clip answers is ignored.
    void setTrigger(const std::string& name);
    // Forgets `name` if it is set and not yet taken.
    void resetTrigger(const std::string& name);
    // Plays the state (clip) named `state` from its start, now; an unknown name is ignored.
    void play(const std::string& state);

    // A clip is running (a one-shot clip stops, holding its last pose, at its end).
    bool isPlaying() const { return playing_; }
    // The current state's name, empty before any clip played.
    const std::string& stateName() const;
    // Seconds into the current clip.
    float time() const { return time_; }
    // Position in the current clip, 0 at the start to 1 at the end (a looping clip wraps to 0).
    float normalizedTime() const;
    const AnimationClip* currentClip() const { return current_ >= 0 ? states_[static_cast<size_t>(current_)].clip.get() : nullptr; }
    // Whether a trigger is set and waits for the next step.
    bool hasPendingTrigger() const { return pending_ >= 0; }

protected:
    void start() override;
    void update() override;

private:
    struct State {
        std::shared_ptr<const AnimationClip> clip;
        std::vector<ObjectRef> targets;  // one per track; empty where the path found nothing
        // One per track: the component and float field its `values` write (empty without a field).
        std::vector<AnyRef> fieldTargets;
        std::vector<const FieldInfo*> fields;
    };
    void ensureLoaded();
    void addState(const std::string& path);
    void enter(int state);
    void apply();
    std::vector<State> states_;
    int current_ = -1;
    int pending_ = -1;
    float time_ = 0.0f;
    bool playing_ = false;
    bool fresh_ = false;  // entered since the last step
    bool loaded_ = false;
};

} // namespace fl
