#pragma once
// A lid on the bomb, held by the screws among its direct children. It comes off only when no screw holds
// it; a staged lid then reveals its stage object as a passive, touchable part of the bomb.

#include <vector>

#include "platform/Engine.h"

class LidContainer : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<LidContainer>& c);

    // Reported to the rules as closed while true; a removed lid is destroyed instead of cleared.
    bool is_closed = true;
    // Written only by CheckLid.
    bool can_be_romoved = false;
    int lid_id = 0;
    // Staged: taking the lid off reveals Stage.
    bool OnStages = false;
    fl::ObjectRef Stage;
    // Screws still in place, in child order.
    std::vector<fl::ObjectRef> screws;

    void AddSegment(fl::GameObject* obj);
    // Nothing happens when obj is not listed.
    void DelSegment(fl::GameObject* obj);
    // Rebuilds `screws` from the children that have a mesh renderer and numbers them from 0.
    void EnumarateElements();
    // Gives the lid's own object a mesh collider if it has none.
    void start_init();
    // One entry per listed screw, in list order: whether it still holds.
    std::vector<bool> CollectScrewsStates() const;
    void CheckLid();
    // Takes the lid off if CheckLid allows it.
    void RemoveLid();

protected:
    void start() override;

private:
    fl::ObjectRef audioManager;
};
