/*
 * The panel keeps two separate states: the band flags with their lamps, and the drag. Clicks and
 * `showBands` both go through `toggle`, so a flag and its tint change together. A drag moves the
 * panel and raises `isDragging`, which a delayed call lowers after the end.
 */
#include "tools/Jammer.h"

#include "bomb/BombRig.h"
#include "tools/ToolPanels.h"

namespace {

// Seconds between the end of a drag and `isDragging` going false.
constexpr float kStopDelay = 0.1f;

} // namespace

void Jammer::reflect(fl::ClassBuilder<Jammer>& c) {
    c.field("gsm_button", &Jammer::gsm_button)
        .field("am_fm_button", &Jammer::am_fm_button)
        .field("wifi_button", &Jammer::wifi_button)
        .field("RigController", &Jammer::RigController)
        .field("gsm_enabled", &Jammer::gsm_enabled)
        .field("am_fm_ebabled", &Jammer::am_fm_ebabled)
        .field("wifi_enabled", &Jammer::wifi_enabled)
        .field("isDragging", &Jammer::isDragging)
        .op("GSM_clicked", &Jammer::GSM_clicked)
        .op("AMFM_clicked", &Jammer::AMFM_clicked)
        .op("WIFI_clicked", &Jammer::WIFI_clicked)
        .op("StopDragging", &Jammer::StopDragging);
}
FL_REGISTER_COMPONENT(Jammer);

// Returns nullptr after reporting; `toggle` checks for that, so a button without an image still
// flips its band.
fl::Image* Jammer::imageOf(const fl::ObjectRef& button, const char* field) {
    fl::GameObject* o = button.get();
    fl::Image* image = o ? o->getComponent<fl::Image>() : nullptr;
    if (!image)
        world().reportError(fl::describe(*this) + ": " + field + ": " +
                            (o ? "the object carries no UI image" : "no button object is set"));
    return image;
}

void Jammer::start() {
    // The rig's object has to be found first, since `rig_` is taken from it.
    RigController = tools::findRigObject(world(), "Bomb4");
    rig_ = tools::rigOn(RigController);
    gsm_enabled = am_fm_ebabled = wifi_enabled = isDragging = false;
    // The tints are left alone here: each button keeps its scene tint until its first click.
    gsm_image = imageOf(gsm_button, "gsm_button");
    amfm_image = imageOf(am_fm_button, "am_fm_button");
    wifi_image = imageOf(wifi_button, "wifi_button");
}

void Jammer::toggle(bool& flag, const fl::Ref<fl::Image>& image) {
    flag = !flag;
    if (fl::Image* i = image.get()) i->color = flag ? kOnTint : kOffTint;
}

void Jammer::GSM_clicked() { toggle(gsm_enabled, gsm_image); }
void Jammer::AMFM_clicked() { toggle(am_fm_ebabled, amfm_image); }
void Jammer::WIFI_clicked() { toggle(wifi_enabled, wifi_image); }

// With the panel at (on, off, off) and a call for (on, on, off), only the AM/FM band is toggled;
// repeating the call changes nothing.
void Jammer::showBands(bool gsm, bool amfm, bool wifi) {
    if (gsm != gsm_enabled) toggle(gsm_enabled, gsm_image);
    if (amfm != am_fm_ebabled) toggle(am_fm_ebabled, amfm_image);
    if (wifi != wifi_enabled) toggle(wifi_enabled, wifi_image);
}

void Jammer::StopDragging() { isDragging = false; }

void Jammer::onBeginDrag(const fl::PointerEvent&) {
    // A new drag inside the last one's grace time must not be ended by that drag's delayed call.
    cancelInvoke("StopDragging");
    isDragging = true;
    if (BombRig* rig = rig_.get()) rig->IngnoreInput = true;
    // Taken before any move of this drag; without a RectTransform the previous value stays.
    if (const auto* rect = gameObject().getComponent<fl::RectTransform>()) startPosition = fl::Vec3(rect->position(), 0.0f);
}

// No grab offset is kept, so the pivot jumps to the pointer at the first move.
void Jammer::onDrag(const fl::PointerEvent& e) {
    // The canvas is screen space: the panel's pivot simply follows the finger.
    if (auto* rect = gameObject().getComponent<fl::RectTransform>()) rect->setPosition(e.position);
}

// The name must match the one `onBeginDrag` cancels. If a drag ends at 5.00 s and another begins
// at 5.05 s, the call due at 5.10 s is dropped and `isDragging` stays true.
void Jammer::onEndDrag(const fl::PointerEvent&) { invoke("StopDragging", kStopDelay); }
