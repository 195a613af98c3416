#pragma once
// An interactive part of the bomb (a button, a switch, a part to take away). The rig uses it on a tap and
// reads its used flag by id; only the rig's reset of an id range clears the flag again.

#include <vector>

#include "platform/Engine.h"

class ActiveElement : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<ActiveElement>& c);

    // 0: press element, 1: take-away element; any other value does nothing when used.
    int type = 0;
    int id = 0;
    // The used flag.
    bool togle = false;
    // Designer flags kept with the scene; the game's logic does not read them.
    bool status = false;
    bool use_animation = false;
    // Used like a screw: only with the screwdriver and without the knob sound (the rig decides).
    bool simulate_screw = false;
    // Kept with the scene; the game's logic does not play it.
    fl::AssetPath Interactionsound;
    // After a take-away: the element's direct children at that moment.
    std::vector<fl::ObjectRef> childs;

    // Puts the object on the touchable layer and gives it a mesh collider if it has none.
    void start_init();
    // The direct children of obj, in child order.
    std::vector<fl::ObjectRef> ColectChilds(const fl::GameObject* obj) const;
    void use();

    // A press element moves in along its own -y by `pressDepth` (world units) and back out, over
    // `pressSeconds`, each time it is used.
    float pressDepth = 0.006f;
    float pressSeconds = 0.22f;
    // How far in it is now, 0 at rest to 1 fully in.
    float pressedIn() const;

protected:
    void start() override;
    void update() override;

private:
    float pressLeft_ = 0.0f;
    fl::Vec3 restPosition_{0.0f};
};
