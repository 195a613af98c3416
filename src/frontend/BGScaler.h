#pragma once
// Keeps a background image filling the screen at its designed aspect ratio: each frame, when the
// canvas's pixel size has changed, the image's own rectangle is resized to the full height or the full
// width by `ScalingType`.

#include "platform/Engine.h"

// How the background fits the canvas.
enum class FillType { FillbyHeight = 0, FillbyWidth = 1, Constrain = 2 };

class BGScaler : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<BGScaler>& c);

    // Designed size of the background picture, pixels.
    int OriginalHeight = 0;
    int OriginalWidth = 0;
    // FillType: 0 full height, 1 full width, 2 size left as designed.
    int ScalingType = 0;
    // Canvas whose pixel size is followed; empty: the parent object's canvas, taken on first use.
    fl::Ref<fl::Canvas> Canvas;
    // Canvas pixel size seen at the last fit (0 at first).
    float PRD_X = 0.0f;
    float PRD_Y = 0.0f;

    FillType scalingType() const { return static_cast<FillType>(ScalingType); }
    // Fits the background once (nothing happens while the canvas keeps its size); runs every frame.
    void Init();

protected:
    void update() override { Init(); }

private:
    // Each bad setting is said once, not every frame.
    bool reported_ = false;
    void reportOnce(const std::string& text);
};
