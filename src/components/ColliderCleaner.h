#pragma once
// Strips every box, mesh, sphere and capsule collider from its object tree while `Clean` is set.

#include <vector>

#include "platform/Engine.h"

class ColliderCleaner : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<ColliderCleaner>& c);

    // While true, a pass runs every frame (later passes find nothing left). Cleared when it starts.
    bool Clean = false;
    // Colliders removed so far.
    int count = 0;

    // Descendants first, in child order, then obj itself.
    void CleanColliders(fl::GameObject* obj);
    // The direct children of obj, in child order.
    std::vector<fl::ObjectRef> ColectChilds(const fl::GameObject* obj) const;

protected:
    void start() override;
    void update() override;

private:
    template <typename C>
    void strip(fl::GameObject& obj);
};
