/*
 * Runs a light bar from one key. start gathers the lights into two lists; update first turns the
 * CopLights, then steps the key state held in `mode` and `horn`, and setLights switches the plain
 * lights. Because the spin comes first, a new siren mode shows in the rotation one frame after the
 * key release.
 */
#include "presentation/LightManager.h"

void LightManager::reflect(fl::ClassBuilder<LightManager>& c) {
    c.field("LightList", &LightManager::LightList)
        .field("rotationsPerMinute", &LightManager::rotationsPerMinute)
        .field("rotationsPerMinute2", &LightManager::rotationsPerMinute2)
        .field("downTime", &LightManager::downTime)
        .field("upTime", &LightManager::upTime)
        .field("pressTime", &LightManager::pressTime)
        .field("countDown", &LightManager::countDown)
        .field("horn", &LightManager::horn)
        .field("mode", &LightManager::mode)
        .field("sirenMode", &LightManager::sirenMode)
        .field("lights", &LightManager::lights)
        .field("lightParent", &LightManager::lightParent)
        .field("Siren1", &LightManager::Siren1)
        .field("Siren2", &LightManager::Siren2)
        .field("Horn", &LightManager::Horn);
}
FL_REGISTER_COMPONENT(LightManager);

namespace {

// Every component of type T that is active and enabled on `o` and below, in child order.
template <typename T, typename Out>
void collectActive(const fl::GameObject& o, Out& out) {
    // An inactive object ends the walk for everything below it as well. The lists are built only
    // in start, so lights activated later are not picked up.
    if (!o.activeInHierarchy()) return;
    for (T* c : o.getComponents<T>())
        if (c->enabled()) out.emplace_back(c);
    for (const fl::GameObject* child : o.children()) collectActive<T>(*child, out);
}

} // namespace

void LightManager::start() {
    LightList.clear();
    collectActive<CopLight>(gameObject(), LightList);
    lights.clear();
    if (const fl::GameObject* parent = lightParent.get())
        collectActive<fl::Light>(*parent, lights);
    else
        world().reportError(fl::describe(*this) + ": lightParent: not set, the siren switches no lights");
    setLights(true);
}

void LightManager::update() {
    const float dt = world().time().deltaTime;
    for (const fl::Ref<CopLight>& ref : LightList) {
        CopLight* light = ref.get();
        if (!light) continue;
        if (light->rotation && (sirenMode == 1 || sirenMode == 2)) {
            const float rpm = sirenMode == 1 ? rotationsPerMinute : rotationsPerMinute2;
            // One revolution per minute is 360 / 60 = 6 degrees per second, so 50 rpm turns 300
            // degrees per second.
            light->transform().rotateSelf({0.0f, rpm * 6.0f * dt, 0.0f});
            continue;
        }
        // Reached by spinning lights only in siren mode 0, which leaves `flicker` at its last
        // value.
        if (light->flickering) {
            if (sirenMode == 2) light->flicker = true;
            else if (sirenMode == 1) light->flicker = false;
        }
    }

    const fl::Input& input = world().input();
    const float now = static_cast<float>(world().time().time);
    const bool down = input.keyDown("F");
    const bool up = input.keyUp("F");

    if (down && !horn) {
        downTime = now;
        mode = 1.0f;
        // A press at 10.0 seconds with `countDown` 0.2 becomes long at 10.2.
        pressTime = now + countDown;
    }
    // The short press is decided before the long press, so a release in the frame the long-press
    // time is reached still counts as short.
    if (up && !horn && mode == 1.0f) {
        ++sirenMode;
        // The mode after 2 wraps to 0, so the third step of the cycle is the one that turns the
        // lights off.
        if (sirenMode >= 3) {
            sirenMode = 0;
            setLights(false);
        } else if (sirenMode == 2 || sirenMode == 1) {
            setLights(true);
        } else if (sirenMode == 0) {
            setLights(false);
        }
        if (sirenMode >= 0) {
            horn = false;
            // Leaving state 1 here keeps the long-press check below from also firing for this
            // release when `pressTime` has already been reached.
            mode = 3.0f;
        }
    }
    if (now >= pressTime && mode == 1.0f) {
        horn = true;
        mode = 2.0f;
    }
    // Ends the long press without touching the siren mode; clearing `horn` lets the next press be
    // taken again.
    if (up && horn && mode == 2.0f) {
        horn = false;
        mode = 0.0f;
    }
}

void LightManager::setLights(bool on) {
    for (const fl::Ref<fl::Light>& ref : lights)
        if (fl::Light* light = ref.get()) light->setEnabled(on);
}
