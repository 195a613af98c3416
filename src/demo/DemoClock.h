#pragma once
// The headless demo's one component: it ticks on delayed calls, runs a routine through every kind of
// wait and keeps a count in the preference store, so the runner has something to show before the game's
// own scenes exist.

#include <string>

#include "platform/Engine.h"

class DemoClock : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<DemoClock>& c);

    // Designer settings.
    std::string label = "demo";
    float interval = 0.5f;
    int maxTicks = 4;
    fl::ObjectRef beacon;

    // Counted at run time.
    int ticks = 0;
    bool routineDone = false;

    // Logs the next tick and schedules the one after it, until maxTicks.
    void Tick();
    // Stores the tick count under "demoTicks".
    void SaveTicks();
    void Say(const std::string& text);
    // Seconds between ticks from now on (a slider drives it).
    void SetInterval(float seconds);

protected:
    void start() override;

private:
    fl::Routine walkThroughWaits();
};
