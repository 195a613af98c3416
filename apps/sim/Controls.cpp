/*
 * Looks up a slider by its bound operation, then a pixel on it, searching the UI afresh on each
 * call.
 */
#include "sim/Controls.h"

#include <vector>

namespace sim {

fl::Slider* findSlider(fl::World& world, std::string_view operation) {
    std::vector<fl::UIItem> items;
    fl::collectUI(world, items);
    // Runs backwards, so of several matches the one collected last wins.
    for (size_t i = items.size(); i-- > 0;) {
        fl::Slider* s = items[i].object->getComponent<fl::Slider>();
        if (!s || !s->enabled() || !s->interactable) continue;
        for (const fl::UIBinding& binding : s->bindings())
            if (binding.operation && binding.operation->name == operation) return s;
    }
    return nullptr;
}

std::optional<fl::Vec2> sliderPoint(fl::World& world, std::string_view operation, float value) {
    fl::Slider* s = findSlider(world, operation);
    if (!s) return std::nullopt;
    const fl::Vec2 p = s->screenPointFor(value);
    // The hit must be the slider's own object; anything else hit there gives nullopt.
    if (world.service<fl::UIEvents>().hitTest(p) == &s->gameObject()) return p;
    return std::nullopt;
}

} // namespace sim
