#pragma once
// The multimeter's panel on the tool canvas: the player drags it around with a finger, and its display
// shows `voltage` (the reading of the rig the in-level menu controls, handed over by the menu) with a
// flicker in the last digit, refreshed at most once a second. While it is dragged
// it keeps the bomb rig from turning the bomb or acting on it.

#include "platform/Engine.h"

class BombRig;

class Multimeter : public fl::Component, public fl::DragHandler {
public:
    static void reflect(fl::ClassBuilder<Multimeter>& c);

    // From the start of a drag until 0.1 s after its end.
    bool isDragging = false;
    // Volts shown on the display: the scene's value until the in-level menu hands over a rig's reading.
    float voltage = 0.0f;
    // Carries the display's UI text.
    fl::ObjectRef dispay;

    // isDragging := false (a delayed call 0.1 s after a drag ends).
    void StopDragging();
    // Refreshes the display; runs once per frame.
    void UpdateVoltage();

    void onBeginDrag(const fl::PointerEvent& e) override;
    void onDrag(const fl::PointerEvent& e) override;
    void onEndDrag(const fl::PointerEvent& e) override;

    // The panel's pivot in screen pixels when the last drag began.
    fl::Vec3 dragStartPosition() const { return startPosition; }

protected:
    void start() override;
    void update() override { UpdateVoltage(); }

private:
    fl::Vec3 startPosition{0.0f};
    fl::ObjectRef RigController;
    fl::Ref<BombRig> rig_;
    fl::Ref<fl::Text> voltageText;
    // Starts full, so the first non-zero frame refreshes at once.
    float multimeterUpdateTime = 1.0f;
};
