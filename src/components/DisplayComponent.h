#pragma once
// One seven-segment digit of a bomb's countdown display: three horizontal and four vertical segment
// objects plus a decimal point, each lit or unlit by swapping its renderer's material.

#include <vector>

#include "platform/Engine.h"

class DisplayComponent : public fl::Component {
public:
    static void reflect(fl::ClassBuilder<DisplayComponent>& c);

    // Designer settings: 0 top, 1 middle, 2 bottom.
    std::vector<fl::ObjectRef> HorizontalElements;
    // Designer settings: 0 upper left, 1 upper right, 2 lower left, 3 lower right.
    std::vector<fl::ObjectRef> VerticalElements;
    // The decimal point; may be absent.
    fl::ObjectRef DotPixel;
    bool UseDot = false;
    // The figure to show; its integer part (toward zero) is used.
    float Input_Digit = 0.0f;
    // Lit (true) or blank (false).
    bool IsActive = false;
    fl::AssetPath Active;
    fl::AssetPath Unactive;

    // Shows Input_Digit, IsActive and UseDot on the segment objects.
    void UpdateOutput();

private:
    // Gives the segment's renderer the single material of `path`, dropping any others. A missing
    // object or renderer is skipped: a broken digit must not stop the rest of the display.
    void setSegment(const fl::ObjectRef& segment, const fl::AssetPath& path);
    void setSegment(const std::vector<fl::ObjectRef>& list, size_t index, bool lit);
};
