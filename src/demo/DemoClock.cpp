/*
 * Shows delayed calls and timed waits at work by logging them. Two independent chains leave start:
 * Tick, which schedules itself again through invoke, and a routine that waits for a frame, then
 * for one second, then for half a real second.
 */
#include "demo/DemoClock.h"

void DemoClock::reflect(fl::ClassBuilder<DemoClock>& c) {
    c.field("label", &DemoClock::label)
        .field("interval", &DemoClock::interval)
        .field("maxTicks", &DemoClock::maxTicks)
        .field("beacon", &DemoClock::beacon)
        .field("ticks", &DemoClock::ticks)
        .field("routineDone", &DemoClock::routineDone)
        .op("Tick", &DemoClock::Tick)
        .op("SaveTicks", &DemoClock::SaveTicks)
        .op("Say", &DemoClock::Say)
        .op("SetInterval", &DemoClock::SetInterval);
}
FL_REGISTER_COMPONENT(DemoClock);

void DemoClock::start() {
    fl::Log::line("Demo clock started:" + label);
    if (beacon) fl::Log::line("Beacon found:" + beacon->name());
    invoke("Tick", interval);
    startRoutine(walkThroughWaits());
}

void DemoClock::Tick() {
    ++ticks;
    fl::Log::value("Tick:", ticks);
    // With the defaults, ticks fall at about 0.5, 1, 1.5 and 2 seconds. The first is scheduled by
    // start without this check, so even maxTicks = 0 gives one tick.
    if (ticks < maxTicks) invoke("Tick", interval);
}

void DemoClock::SaveTicks() {
    world().prefs().setInt("demoTicks", ticks);
    fl::Log::value("Saved ticks:", ticks);
}

void DemoClock::SetInterval(float seconds) {
    // A tick already scheduled keeps its old delay; the new value counts from the next invoke.
    interval = seconds;
    fl::Log::value("Interval:", interval);
}

void DemoClock::Say(const std::string& text) { fl::Log::line(label + " says " + text); }

fl::Routine DemoClock::walkThroughWaits() {
    fl::Log::value("Routine began at frame ", static_cast<int>(world().time().frameCount));
    co_await fl::nextFrame();
    fl::Log::value("Routine after one frame at frame ", static_cast<int>(world().time().frameCount));
    co_await fl::waitSeconds(1.0f);
    fl::Log::value("Routine after one second at time ", static_cast<float>(world().time().time));
    co_await fl::waitRealSeconds(0.5f);
    fl::Log::line("Routine done");
    routineDone = true;
}
