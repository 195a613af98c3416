#include "components/Blink.h"

#include <cmath>

void Blink::reflect(fl::ClassBuilder<Blink>& c) { c.op("stopBlinking", &Blink::stopBlinking); }
FL_REGISTER_COMPONENT(Blink);

void Blink::start() { stuff = gameObject().getComponent<fl::Text>(); }

void Blink::update() {
    if (!blinkEnabled || !stuff) return;
    // Real time, so the flashing keeps its pace while the game is slowed or paused.
    const double r = world().time().realtimeSinceStartup;
    const auto phase = static_cast<long long>(std::floor(r * static_cast<double>(blinkSpeed)));
    stuff->setEnabled(phase % 2 != 0);
}

void Blink::stopBlinking() {
    blinkEnabled = false;
    // Called before the first frame the text is not looked up yet.
    if (!stuff) stuff = gameObject().getComponent<fl::Text>();
    if (!stuff) return;
    stuff->refreshLayout();
    stuff->setEnabled(false);
    stuff->setText("Test complete.");
    stuff->setEnabled(true);
}
