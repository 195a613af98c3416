#pragma once
// What a player sees and hears around a wire cut: the two ends at the cut spring apart a little and
// settle, a spark flies from the cut, and a cut the wire refuses flashes the segment red with a refusal
// sound. It only draws: the segments' colliders, the wire's lists and every rule stay as the cut left them.
//
// One per level (the prefab "WireCutFeel", placed with the in-level menu). The ends are drawn by a small
// pool of stand-in objects made with the prefab: while an end springs, its segment's own renderer is off
// and a stand-in with the same mesh and materials swings about the end's far side; once at rest the
// segment draws itself again. A pool that is all in use leaves further ends still (the spark still flies).
// Nothing is created or allocated per cut once the level has started.

#include <vector>

#include "platform/Engine.h"

class WireCutFeel : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<WireCutFeel>& c);

    // The spark burst, played at the cut.
    fl::Ref<fl::ParticleSystem> spark;
    // Stand-ins for the springing ends: objects with a MeshFilter and a disabled MeshRenderer.
    std::vector<fl::ObjectRef> ends;
    // A stand-in for the refused segment, drawn over it in the flash material (its MeshRenderer's own).
    fl::ObjectRef flash;
    // Degrees the ends swing away at first, about their far side.
    float springAngle = 9.0f;
    // World units the ends draw back along the wire at first.
    float springApart = 0.012f;
    // Seconds the spring takes to settle, and its swings per second.
    float springSeconds = 0.6f;
    float springFrequency = 5.0f;
    // Seconds the refusal flash lasts, and how much larger than the segment it is drawn.
    float flashSeconds = 0.3f;
    float flashGrow = 0.12f;
    // Share of the spark's particles at graphics tiers 1 to 4.
    std::vector<float> tierEmission{1.0f, 0.75f, 0.5f, 0.3f};

    // The level's one cut feel, or nullptr when the scene has none.
    static WireCutFeel* find(fl::World& world);
    // `cut` (a segment about to be destroyed by a cut) and its remaining neighbours on the wire
    // (either may be null): springs the neighbours, sparks at the cut, plays the spark sound.
    void cutAt(const fl::GameObject& cut, fl::GameObject* before, fl::GameObject* after);
    // A cut of `segment` was refused: a red flash over it and the refusal sound.
    void refuse(fl::GameObject& segment);

    // Ends springing now (each returns to rest within springSeconds).
    int springingEnds() const;
    // The stand-in drawing `segment`'s end while it springs, or nullptr.
    fl::GameObject* standInFor(const fl::GameObject& segment) const;
    // Seconds left of the refusal flash (0 when none shows).
    float flashLeft() const { return flashLeft_; }
    // The spring's shape: 0 at the cut, out and back, settling to 0 at `springSeconds` (fraction of the swing).
    float springAt(float seconds) const;

protected:
    void start() override;
    void update() override;

private:
    struct End {
        fl::ObjectRef standIn;
        fl::ObjectRef segment;
        float age = 0.0f;
        bool busy = false;
        fl::Vec3 pivot{0.0f};
        fl::Vec3 away{0.0f};  // from the cut towards the far side
        fl::Vec3 axis{0.0f};
        fl::Vec3 position{0.0f};
        fl::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };
    void spring(const fl::GameObject& cut, fl::GameObject& segment);
    void pose(End& e);
    void release(End& e);

    std::vector<End> pool_;
    fl::ObjectRef audioManager_;
    fl::ObjectRef flashSegment_;
    float flashLeft_ = 0.0f;
    fl::Vec3 flashScale_{1.0f};
};
