#pragma once
// The police-style light bar, switched with the key F. A short press cycles the siren mode
// 1 (lights on, slow spin) -> 2 (lights on, fast spin) -> 0 (lights off) -> 1; a press held `countDown`
// seconds is a long press (`horn` set until the release) and leaves the mode as it is.
//
// Key states in `mode`: 1 key down, 3 after a short press, 2 long press, 0 after a long press. The
// manager starts in state 1 with `pressTime` 0, so its first frame already turns into a long press
// without a key: the first press of F only ends that state on its release, and the siren mode changes
// from the second short press on. A release in the very frame the long-press time is reached still
// counts as a short press.

#include <vector>

#include "platform/Engine.h"
#include "presentation/CopLight.h"

class LightManager : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<LightManager>& c);

    // The bar's lights: the active CopLights on this object and below, collected when the manager starts.
    std::vector<fl::Ref<CopLight>> LightList;
    // Spin speeds in siren modes 1 and 2, revolutions per minute.
    float rotationsPerMinute = 50.0f;
    float rotationsPerMinute2 = 70.0f;
    // Seconds since start at which F went down.
    float downTime = 0.0f;
    // Kept for the designer; nothing reads or writes it.
    float upTime = 0.0f;
    // Seconds since start at which a held F becomes a long press.
    float pressTime = 0.0f;
    // Seconds after which a held F is a long press.
    float countDown = 0.2f;
    // A long press is in progress.
    bool horn = false;
    // Key state: 0 idle after a long press, 1 key down, 2 long press, 3 after a short press.
    float mode = 1.0f;
    // 0 lights off, 1 slow, 2 fast.
    int sirenMode = 1;
    // The active lights on `lightParent` and below, collected when the manager starts.
    std::vector<fl::Ref<fl::Light>> lights;
    // Root of the lights the siren mode switches.
    fl::ObjectRef lightParent;
    // Kept for the designer; nothing plays them.
    fl::AssetPath Siren1, Siren2, Horn;

protected:
    void start() override;
    void update() override;

private:
    void setLights(bool on);
};
