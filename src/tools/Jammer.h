#pragma once
// The jammer's panel on the tool canvas: three band buttons that light up while their band is jammed,
// and a drag that moves the panel and keeps the bomb rig from turning the bomb. The bands the defuse
// rules see are the rig's, toggled by the in-level menu on the same buttons; the menu keeps the panel's
// lamps on the bands of the rig it controls, also when it switches to another bomb.

#include "platform/Engine.h"

class BombRig;

class Jammer : public fl::Component, public fl::DragHandler {
public:
    static void reflect(fl::ClassBuilder<Jammer>& c);

    // Tint of a button whose band is on (opaque, slightly warm white) and off (fully transparent).
    static inline const fl::Color kOnTint{1.0f, 1.0f, 225.0f / 255.0f, 1.0f};
    static inline const fl::Color kOffTint{1.0f, 1.0f, 225.0f / 255.0f, 0.0f};

    // The buttons whose images are tinted.
    fl::ObjectRef gsm_button;
    fl::ObjectRef am_fm_button;
    fl::ObjectRef wifi_button;
    // The object carrying the bomb rig, found at start.
    fl::ObjectRef RigController;
    // The bands the panel shows; the in-level menu keeps them those of the rig it controls.
    bool gsm_enabled = false;
    bool am_fm_ebabled = false;
    bool wifi_enabled = false;
    // From the start of a drag until 0.1 s after its end.
    bool isDragging = false;

    // Click handlers of the three band buttons: each flips its band and tints its button to match.
    void GSM_clicked();
    void AMFM_clicked();
    void WIFI_clicked();
    // Shows these bands (the rig's the menu controls): a band that differs from the panel's is toggled,
    // so lamps the bands never changed keep their scene tint.
    void showBands(bool gsm, bool amfm, bool wifi);
    // isDragging := false (a delayed call 0.1 s after a drag ends).
    void StopDragging();

    void onBeginDrag(const fl::PointerEvent& e) override;
    void onDrag(const fl::PointerEvent& e) override;
    void onEndDrag(const fl::PointerEvent& e) override;

    // The panel's pivot in screen pixels when the last drag began.
    fl::Vec3 dragStartPosition() const { return startPosition; }

protected:
    void start() override;

private:
    // Flips one band and shows it on its button.
    static void toggle(bool& flag, const fl::Ref<fl::Image>& image);
    fl::Image* imageOf(const fl::ObjectRef& button, const char* field);

    fl::Ref<BombRig> rig_;
    fl::Ref<fl::Image> gsm_image;
    fl::Ref<fl::Image> amfm_image;
    fl::Ref<fl::Image> wifi_image;
    fl::Vec3 startPosition{0.0f};
};
