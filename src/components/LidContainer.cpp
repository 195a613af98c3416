#include "components/LidContainer.h"

#include <algorithm>

#include "audio/AudioManager.h"
#include "components/LidComponent.h"
#include "components/PasiveElement.h"
#include "components/RemovedPartGhost.h"

void LidContainer::reflect(fl::ClassBuilder<LidContainer>& c) {
    c.field("is_closed", &LidContainer::is_closed)
        .field("can_be_romoved", &LidContainer::can_be_romoved)
        .field("lid_id", &LidContainer::lid_id)
        .field("OnStages", &LidContainer::OnStages)
        .field("Stage", &LidContainer::Stage)
        .field("screws", &LidContainer::screws)
        .op("EnumarateElements", &LidContainer::EnumarateElements)
        .op("start_init", &LidContainer::start_init)
        .op("CheckLid", &LidContainer::CheckLid)
        .op("RemoveLid", &LidContainer::RemoveLid);
}
FL_REGISTER_COMPONENT(LidContainer);

void LidContainer::start() {
    // The audio manager is optional: without it the lid simply comes off silently.
    fl::GameObject* manager = world().find("AudioManager");
    if (manager && manager->getComponent<AudioManager>()) audioManager = manager;

    EnumarateElements();
    start_init();
    gameObject().setLayer(8);
    if (OnStages && Stage)
        if (auto* renderer = Stage->getComponent<fl::MeshRenderer>()) renderer->setEnabled(false);
}

void LidContainer::AddSegment(fl::GameObject* obj) { screws.emplace_back(obj); }

void LidContainer::DelSegment(fl::GameObject* obj) {
    if (!obj) return;
    const fl::ObjectRef target(obj);
    auto it = std::find(screws.begin(), screws.end(), target);
    if (it != screws.end()) screws.erase(it);
}

void LidContainer::EnumarateElements() {
    // Start from an empty list: a second build (or a list left in the scene) must not count a screw twice,
    // or the lid would wait forever for a screw that is already out.
    screws.clear();
    int counter = 0;
    fl::GameObject& lid = gameObject();
    for (size_t i = 0; i < lid.childCount(); ++i) {
        fl::GameObject* child = lid.child(i);
        if (!child || !child->getComponent<fl::MeshRenderer>()) continue;
        auto* screw = child->getComponent<LidComponent>();
        if (!screw) screw = child->addComponent<LidComponent>();
        if (!child->getComponent<fl::MeshCollider>()) child->addComponent<fl::MeshCollider>();
        AddSegment(child);
        screw->id = counter;
        screw->is_atached = true;
        screw->Container_Object = &lid;
        ++counter;
    }
}

void LidContainer::start_init() {
    if (!gameObject().getComponent<fl::Collider>()) gameObject().addComponent<fl::MeshCollider>();
}

std::vector<bool> LidContainer::CollectScrewsStates() const {
    std::vector<bool> states;
    states.reserve(screws.size());
    for (const auto& ref : screws) {
        // A screw that no longer exists holds nothing.
        const LidComponent* screw = ref ? ref->getComponent<LidComponent>() : nullptr;
        states.push_back(screw && screw->is_atached);
    }
    return states;
}

void LidContainer::CheckLid() {
    if (screws.empty()) {
        can_be_romoved = true;
        return;
    }
    const auto states = CollectScrewsStates();
    can_be_romoved = std::none_of(states.begin(), states.end(), [](bool attached) { return attached; });
}

void LidContainer::RemoveLid() {
    CheckLid();
    if (!can_be_romoved) return;

    // Our own object goes first; keep what we still need in locals.
    const fl::ObjectRef manager = audioManager;
    fl::World& w = world();
    // The lid itself goes at once (the rules count the lids left); the player sees a copy lift off.
    RemovedPartGhost::leaveBehind(gameObject(), RemovedPartGhost::Motion::LidOff);
    if (OnStages) {
        if (fl::GameObject* stage = Stage.get()) {
            if (auto* renderer = stage->getComponent<fl::MeshRenderer>()) renderer->setEnabled(true);
            if (!stage->getComponent<PasiveElement>()) stage->addComponent<PasiveElement>();
        }
        w.destroy(&gameObject());
        AudioManager::play(manager, &AudioManager::playGeneralSelect);
    } else {
        w.destroy(&gameObject());
        AudioManager::play(manager, &AudioManager::playError);
    }
}
