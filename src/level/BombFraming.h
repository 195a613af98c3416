#pragma once
// Keeps the bomb clear of the level's on-screen controls: it places the view camera so that the
// controlled bomb's drawn parts fit, with a margin, into the largest part of the screen the shown
// controls leave free, whatever the window's shape. It sits on the in-level menu's object and works
// from what is there, the bomb's bounds and the controls' rectangles, so bombs of any size and any
// layout of the menu need no tuning.
//
// What counts as a control: every active button, slider and text (empty texts too, so a readout that
// appears later has its place kept) on the enabled canvases below this object, except the canvases in
// `ignore` (the tool panels, which the player drags over the bomb on purpose). Images alone (a view's
// dimming backdrop, decorations) do not count.
//
// When it frames: in its start step (after the menu's, which shows the play HUD), and whenever the
// screen's size, the controlled rig or the shown controls' rectangles change (checked after every
// frame's per-frame work, so a view that opens or a window that is resized is framed before it is
// drawn). A change of size frames at once; a view opening or closing glides there over `glideSeconds`.
//
// What it sets: the camera's distance from the pivot it orbits (along the camera's own offset from the
// pivot) and its lens shift. The field of view stays the player's zoom: framing sets the view the zoom
// starts from (the field of view when first framed), and the zoom limits keep their meaning. The pivot's
// turn is taken as it was when first framed, so a resize does not follow the player's turning; a pivot
// that moves (the training's camera rig going from bomb to bomb) is framed again once it stands still.

#include <vector>

#include "platform/Engine.h"
#include "platform/Framing.h"

class BombRig;
class InGameMenu;

class BombFraming : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<BombFraming>& c);

    // Clear space kept around the bomb, as a fraction of the screen's shorter side.
    float margin = 0.03f;
    // Seconds of the glide when the shown controls change (0: at once).
    float glideSeconds = 0.35f;
    // Canvases whose controls do not count (the tool panels).
    std::vector<fl::ObjectRef> ignore;
    // What to frame: these objects' drawn parts; empty, the controlled rig's (a bench of several bombs
    // names them all).
    std::vector<fl::ObjectRef> frame;

    // The rectangle the bomb was last framed into (margin taken off), screen pixels; zero before.
    const fl::Rect& target() const { return target_; }
    // The shown controls' rectangles the last framing kept clear of, screen pixels.
    const std::vector<fl::Rect>& obstacles() const { return obstacles_; }
    // World-space corners of the boxes of every drawn part of `object` and below it (active mesh
    // renderers with a visible material).
    static std::vector<fl::Vec3> partCorners(const fl::GameObject& object);
    // The rectangles of the controls that count, as the framing sees them now, screen pixels, into `out`.
    void controlRects(std::vector<fl::Rect>& out) const;

protected:
    void start() override;
    void lateUpdate() override;

private:
    InGameMenu* menu() const;
    // The object the camera orbits: the rig's CameraRotate when the camera hangs below it, else the
    // camera's parent.
    static fl::GameObject* pivotOf(const BombRig& rig);
    // Frames if anything it depends on changed; `glide` allows a glide for this change.
    void check(bool glide);
    bool fit(BombRig& rig, bool glide);
    void apply(float distance, const fl::Vec3& shift);

    fl::Vec2 screen_{0.0f};
    fl::ObjectRef rigObject_;
    std::vector<fl::Rect> obstacles_;
    std::vector<fl::Rect> scratchRects_;
    fl::Rect target_;
    bool framed_ = false;
    // The pivot's world rotation when first framed.
    fl::Quat pivotTurn_{1.0f, 0.0f, 0.0f, 0.0f};
    // The camera's field of view when first framed, degrees.
    float baseFieldOfView_ = 0.0f;
    fl::Ref<fl::Camera> camera_;
    fl::ObjectRef pivot_;
    // The pivot's world position when last framed, and in the previous frame.
    fl::Vec3 pivotAt_{0.0f}, pivotLastFrame_{0.0f};
    // The glide: from, to, progress in seconds.
    float fromDistance_ = 0.0f, toDistance_ = 0.0f;
    fl::Vec3 fromShift_{0.0f}, toShift_{0.0f};
    float glideElapsed_ = 0.0f;
    bool gliding_ = false;
};
