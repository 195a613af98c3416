#pragma once
// What stays on screen for a moment when a bomb part is taken off: a copy of the part that only draws.
//
// The part itself is destroyed at once by its owner (ray casts later in the same frame must miss it, the
// rules count what is left), so without a ghost it would just vanish. The ghost has the part's meshes and
// materials at the part's world pose, and nothing else: no colliders, no game components, every object on
// the layer ray casts ignore, named "<name> (removed)" so finds by name never answer it. It plays its
// motion on the frame's game time and destroys itself at the end; it is a scene object like any other,
// so a scene change takes it away too.

#include "platform/Engine.h"

class RemovedPartGhost : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<RemovedPartGhost>& c);

    enum class Motion {
        // Turns out along its own +y a few turns while rising, then drops and shrinks away.
        ScrewOut,
        // Lifts off along its own +y while tilting and turning aside, then falls out of view.
        LidOff,
    };

    // Leaves a ghost of `part` as it is drawn now: the part and its active descendants with an enabled
    // mesh renderer. A new root object of the scene; call it before destroying the part. Returns nullptr
    // when nothing of the part is drawn.
    static RemovedPartGhost* leaveBehind(fl::GameObject& part, Motion motion);

    // Seconds of game time a motion lasts; the ghost is destroyed once they have passed.
    static float duration(Motion motion);

    Motion motion() const { return motion_; }
    // Seconds of game time the motion has run.
    float elapsed() const { return elapsed_; }

protected:
    void start() override;
    void update() override;

private:
    void pose(float t);

    Motion motion_ = Motion::ScrewOut;
    float elapsed_ = 0.0f;
    // The pose the ghost was made in; the motion is an offset from it.
    fl::Vec3 startPosition_{0.0f};
    fl::Quat startRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    fl::Vec3 startScale_{1.0f};
    // Plays the drop of a screw and the lift of a lid; found when the ghost is left.
    fl::ObjectRef audioManager_;
    bool sounded_ = false;
};
